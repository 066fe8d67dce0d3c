// Puts a verified package in place of the installed executable in one step: written beside it under a
// temporary name, flushed, given the executable's mode, then renamed over it. Until the rename the old
// file is untouched; after any failure the temporary file is gone.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zd::updater {

std::expected<void, std::string> replace_executable(const std::filesystem::path& target,
                                                    std::string_view package);

}  // namespace zd::updater
