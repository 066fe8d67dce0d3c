/*
 * Checks the text helpers: utf8_lossy and is_valid_utf8 against a single case table,
 * read_text_file's refusal of invalid bytes and its error texts, and the format and uniqueness of
 * new_uuid_v4.
 */
#include "text.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "daemon_fixture.h"

namespace zd {
namespace {

// The replacement sequence that utf8_lossy puts in place of each invalid piece; expected outputs
// are built by repeating it.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Lossy, EachInvalidSequenceBecomesOneReplacement) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"\xE2\x82", kFffd},                                  // a cut-off character: one
      {"\xE2\x82x", kFffd + "x"},                           // and the next character survives
      {"\xF0\x9F\x98", kFffd},                              // cut-off four-byte character
      {"\xC0\xAF", kFffd + kFffd},                          // overlong: no valid prefix at all
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // beyond U+10FFFF
      {"\xff", kFffd},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(utf8_lossy(in), out) << in;
    // Validity is derived from the same table: an input counts as valid exactly when utf8_lossy
    // leaves it unchanged, so every case checks both functions.
    EXPECT_EQ(is_valid_utf8(in), in == out) << in;
  }
}

TEST(ReadTextFile, RefusesWhatIsNotUtf8) {
  test::TempDir temp;
  const auto file = temp.path() / "f";
  ASSERT_TRUE(write_whole_file(file, "\xC3("));
  // Errors come back as message strings, not exceptions; a missing file gives the system's text.
  EXPECT_EQ(read_text_file(file).error(), "stream did not contain valid UTF-8");
  ASSERT_TRUE(write_whole_file(file, "caf\xC3\xA9"));
  EXPECT_EQ(*read_text_file(file), "caf\xC3\xA9");
  EXPECT_EQ(read_text_file(temp.path() / "missing").error(), "No such file or directory");
}

TEST(Uuid, RandomVersionFourLowerCaseHyphenated) {
  // Third group starts with the version digit 4, fourth with a variant nibble 8–b, all lower case.
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = new_uuid_v4();
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
  }
  // A single repeated id among the 200 would shrink the set below 200.
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace zd
