// Cutting a child's output into lines: terminators, carriage returns, and the bound on a line's length.
#include "line_splitter.h"

#include <gtest/gtest.h>

#include <vector>

namespace zd {
namespace {

// The lines of `chunks` fed one after the other, then finished; a piece that continues is marked "+".
std::vector<std::string> split(const std::vector<std::string>& chunks, std::size_t max_line = kMaxLineBytes) {
  LineSplitter splitter(max_line);
  std::vector<std::string> out;
  const auto sink = [&](std::string text, bool continues) { out.push_back(continues ? text + "+" : text); };
  for (const auto& chunk : chunks) splitter.feed(chunk, sink);
  splitter.finish(sink);
  return out;
}

using Lines = std::vector<std::string>;

TEST(LineSplitter, CutsAtLineFeedsAndAtCarriageReturnsWithoutOne) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"lines across reads", {"a\nb", "c\n", "d"}, {"a\n", "bc\n", "d"}},
      {"CRLF stays one line", {"warn\r\n"}, {"warn\r\n"}},
      {"progress", {"10%\r20%\r", "30%"}, {"10%\r", "20%\r", "30%"}},
      {"CR before a later LF in the same read", {"a\rb\nc\rd"}, {"a\rb\n", "c\r", "d"}},
      {"CR at a read's end, LF in the next", {"a\r", "\n"}, {"a\r", "\n"}},
      {"nothing", {}, {}},
      {"empty reads", {"", "x", ""}, {"x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.chunks), c.lines) << c.name;
}

TEST(LineSplitter, AnOverlongLineGoesOutInPiecesOfTheLimit) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"one read", {"abcdefghij\n"}, {"abcd+", "efgh+", "ij\n"}},
      {"many reads", {"ab", "cd", "ef", "gh\nxy"}, {"abcd+", "efgh+", "\n", "xy"}},
      {"exactly the limit", {"abcd\n"}, {"abcd+", "\n"}},
      {"unterminated", {"abcdefghij"}, {"abcd+", "efgh+", "ij"}},
      // Cut before a character, not inside it (an e with acute accent is two bytes).
      {"UTF-8", {"abc\xC3\xA9xyz\n"}, {"abc+", "\xC3\xA9xy+", "z\n"}},
      {"bytes that are not UTF-8", {"\x80\x80\x80\x80\x80\x80\n"}, {"\x80\x80\x80\x80+", "\x80\x80\n"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.chunks, 4), c.lines) << c.name;
}

// A character of 2, 3 or 4 bytes placed so that the limit falls after each of its bytes in turn: the
// piece ends before the character, which begins the next piece whole.
TEST(LineSplitter, AnOverlongLineIsNeverCutInsideACharacter) {
  constexpr std::size_t kLimit = 8;
  struct Case {
    const char* name;
    std::string character;
  };
  const std::vector<Case> cases = {
      {"2 bytes", "\xC3\xA9"},
      {"3 bytes", "\xE2\x82\xAC"},
      {"4 bytes", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    const std::size_t width = c.character.size();
    for (std::size_t inside = 1; inside < width; ++inside) {
      // `inside` bytes of the character fit before the limit.
      const std::string before(kLimit - inside, 'a');
      const std::string after = "bcdefgh\n";
      const std::string line = before + c.character + after;
      const Lines lines = split({line}, kLimit);
      const std::string at = std::string(c.name) + ", " + std::to_string(inside) + " inside the limit";
      std::string joined;
      for (const auto& piece : lines)
        joined += piece.ends_with('+') ? piece.substr(0, piece.size() - 1) : piece;
      EXPECT_EQ(joined, line) << at;
      ASSERT_GE(lines.size(), 2u) << at;
      EXPECT_EQ(lines[0], before + "+") << at;
      EXPECT_EQ(lines[1].substr(0, width), c.character) << at;
    }
  }
}

// A line that never ends costs each byte once: 64 MiB arrive as pieces of the limit, every byte kept.
TEST(LineSplitter, AHugeUnterminatedLineIsRelayedWhole) {
  LineSplitter splitter;
  const std::string chunk(8192, 'x');
  std::size_t pieces = 0, bytes = 0;
  bool all_continue = true;
  const auto sink = [&](std::string text, bool continues) {
    ++pieces;
    bytes += text.size();
    EXPECT_LE(text.size(), kMaxLineBytes);
    all_continue = all_continue && continues;
  };
  for (int i = 0; i < 64 * 128; ++i) splitter.feed(chunk, sink);
  EXPECT_EQ(pieces, 64u * 1024 * 1024 / kMaxLineBytes - 1);  // the last piece waits for what follows
  EXPECT_TRUE(all_continue);
  splitter.feed("\n", sink);
  EXPECT_EQ(bytes, 64u * 1024 * 1024 + 1);
}

}  // namespace
}  // namespace zd
