// Small text helpers shared by the daemon manager: UTF-8 checks and lossy decoding (utf8.h), reading a
// UTF-8 file whole, and random identifiers.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "utf8.h"

namespace zd {

// A path as text, with invalid UTF-8 sequences replaced.
std::string path_text(const std::filesystem::path& path);

// Reads a file whole; fails with the operating system's error text, or a note when it is not UTF-8.
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& file);

// A random version-4 UUID, lower-case and hyphenated (36 characters).
std::string new_uuid_v4();

}  // namespace zd
