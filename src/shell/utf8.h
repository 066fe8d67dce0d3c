// UTF-8 checks and lossy decoding: text from outside (links, file names, a daemon's output) becomes valid
// UTF-8 before it reaches JSON or the page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zd {

bool is_valid_utf8(std::string_view bytes);

// Length of the well-formed UTF-8 character at `at`, or 0 when the bytes there do not form one.
std::size_t utf8_char_length(std::string_view bytes, std::size_t at);

// Decodes as UTF-8, replacing each invalid sequence (its maximal valid prefix) with one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace zd
