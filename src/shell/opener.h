// Hands a path or web address to the desktop's default application, detached and without waiting.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace zd {

using Opener = std::function<std::expected<void, std::string>(const std::string& target)>;

// Starts `xdg-open TARGET` in its own session with its standard streams on /dev/null and does not wait
// for it (a helper process reaps it). Fails with the operating system's error text.
std::expected<void, std::string> open_with_system(const std::string& target);

}  // namespace zd
