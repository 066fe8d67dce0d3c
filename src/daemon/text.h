// Small text helpers shared by the daemon manager: UTF-8 checks and lossy decoding, reading a UTF-8 file
// whole, and random identifiers.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zd {

bool is_valid_utf8(std::string_view bytes);

// Length of the well-formed UTF-8 character at `at`, or 0 when the bytes there do not form one.
std::size_t utf8_char_length(std::string_view bytes, std::size_t at);

// Decodes as UTF-8, replacing each invalid sequence (its maximal valid prefix) with one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// A path as text, with invalid UTF-8 sequences replaced.
std::string path_text(const std::filesystem::path& path);

// Reads a file whole; fails with the operating system's error text, or a note when it is not UTF-8.
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& file);

// A random version-4 UUID, lower-case and hyphenated (36 characters).
std::string new_uuid_v4();

}  // namespace zd
