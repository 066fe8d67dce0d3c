// Files are read whole into memory and written whole; no file stays open. Errors are the operating system's
// text.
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

// Writes `contents` to a new file beside `file` with exactly `mode`, flushes it to disk and renames it over
// `file`: a crash at any moment leaves either the old file or the new one, never a part. A symbolic link
// at `file` is replaced, not followed.
std::expected<void, std::string> replace_whole_file(const std::filesystem::path& file,
                                                    std::string_view contents, std::filesystem::perms mode);

}  // namespace zd
