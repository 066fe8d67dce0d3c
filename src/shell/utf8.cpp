/*
 * Validates and repairs UTF-8 with one shared scanner, sequence_length, which checks the sequence
 * at a position against the well-formed byte ranges. is_valid_utf8 stops at the first bad
 * sequence. utf8_lossy replaces it and resumes after it. utf8_char_length reports the length at a
 * single position.
 */
#include "utf8.h"

namespace zd {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `i`, or 0 with `bad` set to how many bytes form the maximal
// invalid prefix to replace.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  // Reads s[i] without a check, so i must be below s.size(). The loops in this file keep that.
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  // The narrowed second-byte ranges refuse overlong forms (after E0 and F0), UTF-16 surrogates
  // (after ED) and code points past U+10FFFF (after F4). C0, C1, F5 to FF and stray continuation
  // bytes are refused at once with bad 1.
  if (c >= 0xC2 && c <= 0xDF)
    need = 2;
  else if (c == 0xE0)
    need = 3, lo = 0xA0;
  else if (c == 0xED)
    need = 3, hi = 0x9F;
  else if (c >= 0xE1 && c <= 0xEF)
    need = 3;
  else if (c == 0xF0)
    need = 4, lo = 0x90;
  else if (c == 0xF4)
    need = 4, hi = 0x8F;
  else if (c >= 0xF1 && c <= 0xF3)
    need = 4;
  else {
    bad = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k < need; ++k) {
    if (i + k >= s.size()) break;
    unsigned char x = b(i + k);
    if (k == 1 ? (x < lo || x > hi) : (x < 0x80 || x > 0xBF)) break;
  }
  if (k == need) return need;
  // k counts the lead byte and the continuation bytes that fit. For E2 82 41 the scan stops at 41
  // with bad 2, so one U+FFFD replaces E2 82 and 41 is read next. A sequence cut off at the end of
  // the text is handled the same way.
  bad = k;
  return 0;
}

}  // namespace

std::size_t utf8_char_length(std::string_view bytes, std::size_t at) {
  std::size_t bad = 0;
  return sequence_length(bytes, at, bad);
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    std::size_t len = sequence_length(bytes, i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a lower bound, since each replaced run may grow to three bytes.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    std::size_t len = sequence_length(bytes, i, bad);
    if (len == 0) {
      out += kReplacement;
      i += bad;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace zd
