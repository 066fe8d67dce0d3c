/*
 * Implements the text helpers: path and file-contents decoding checked against UTF-8, and UUID
 * generation drawn from std::random_device.
 */
#include "text.h"

#include <array>
#include <random>

#include "whole_file.h"

namespace zd {

namespace {
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
}  // namespace

std::string path_text(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& file) {
  auto contents = read_whole_file(file);
  // A read error passes through unchanged; only contents that were read successfully are checked.
  if (contents && !is_valid_utf8(*contents)) return std::unexpected(std::string(kNotUtf8));
  return contents;
}

std::string new_uuid_v4() {
  std::random_device source;  // the kernel's random source
  std::array<unsigned char, 16> bytes;
  // Each draw fills four bytes, lowest byte first, so four draws fill all 16.
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    auto r = source();
    for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(r >> (8 * k));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10, giving groups of 8-4-4-4-12 hex digits: 32 digits
    // plus 4 hyphens makes 36 characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace zd
