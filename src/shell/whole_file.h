// Files are read whole into memory and written whole with a plain overwrite (no temporary file, no
// rename); no file stays open. Errors are the operating system's text.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zd {

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& file);

// Creates or truncates the file (mode 0666 before the file-creation mask) and writes `contents` whole.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& file,
                                                  std::string_view contents);

}  // namespace zd
