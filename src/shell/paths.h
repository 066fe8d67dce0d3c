// Where the application keeps its data and finds its resources.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace zd {

// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>. Fails when neither is known.
std::expected<std::filesystem::path, std::string> app_data_dir(const std::string& identifier);

// The directory of the running executable: the daemon sits beside it under binaries/daemon/.
std::expected<std::filesystem::path, std::string> resource_dir();

}  // namespace zd
