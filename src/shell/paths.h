// Where the application keeps its data and finds its resources, and the one test of whether a path lies
// inside a directory.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace zd {

// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>. Fails when neither is known.
std::expected<std::filesystem::path, std::string> app_data_dir(const std::string& identifier);

// $XDG_CACHE_HOME/<identifier>, else ~/.cache/<identifier>. Fails when neither is known.
std::expected<std::filesystem::path, std::string> app_cache_dir(const std::string& identifier);

// The directory of the running executable: the daemon sits beside it under binaries/daemon/.
std::expected<std::filesystem::path, std::string> resource_dir();

// The running executable itself.
std::expected<std::filesystem::path, std::string> executable_path();

// True when `inner` is `outer` or lies below it, compared whole component by component (so "/a/agent-x" is
// not inside "/a/agent"). Both are taken as given: resolve links or normalise first where that matters.
bool path_inside(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace zd
