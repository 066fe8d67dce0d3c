// The GTK 3 and WebKitGTK back end of the shell.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "backend.h"

namespace zd {

// Fails when GTK cannot open a display.
std::expected<std::unique_ptr<Backend>, std::string> make_gtk_backend();

}  // namespace zd
