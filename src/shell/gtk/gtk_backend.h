// The GTK 3 and WebKitGTK back end of the shell.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "backend.h"

namespace zd {

// `program_name` becomes the program's name and its windows' class. Fails when GTK cannot open a display.
std::expected<std::unique_ptr<Backend>, std::string> make_gtk_backend(const std::string& program_name);

}  // namespace zd
