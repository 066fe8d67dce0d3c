// The table compiled into the executable from the front-end build: its keys, the page document's
// references into it, the logos, and that every entry decompresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "asset_table.h"

namespace zd {
namespace {

// The connector names, read from the one list that draws the logos (web/scripts/make-logos.mjs).
std::vector<std::string> read_logo_names() {
  // The path is fixed at build time by ZD_TEST_SOURCE_DIR. If the file cannot be opened, the
  // source is empty, the search fails and an empty list is returned; the assertion on 67 names
  // then reports this.
  std::ifstream in(std::string(ZD_TEST_SOURCE_DIR) + "/web/scripts/make-logos.mjs");
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch list;
  // Captures everything between the brackets of the exported array, so the first ']' ends the
  // capture.
  if (!std::regex_search(source, list, std::regex(R"(export const LOGO_NAMES = \[([^\]]*)\])"))) return {};
  const std::string body = list[1].str();
  // Only double-quoted names made of lowercase letters, digits and underscores are collected. Any
  // other entry is skipped without notice.
  const std::regex quoted(R"re("([a-z0-9_]+)")re");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), quoted); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1].str());
  return names;
}

// Read once during static initialization and shared by every test below.
const std::vector<std::string> kLogoNames = read_logo_names();

// regex_match requires the whole key to match, so a pattern like "/assets/[^/]+\.js" leaves out
// keys in subfolders and keys such as "/assets/a.js.map". Keys come back in table order.
std::vector<std::string> keys_matching(const std::regex& pattern) {
  std::vector<std::string> keys;
  for (const auto& asset : embedded_assets())
    if (std::regex_match(asset.path, pattern)) keys.emplace_back(asset.path);
  return keys;
}

// Returns an empty string when no page resolves, so callers can assert on emptiness instead of
// dereferencing a failed result.
std::string page_document() {
  auto page = resolve_asset(embedded_assets(), "/index.html");
  return page ? page->bytes : std::string();
}

TEST(EmbeddedTable, HoldsThePageOneScriptOneStyleSheetAndTheLogos) {
  auto table = embedded_assets();
  // The page, one script and one style sheet, plus the 67 logo entries, make 70.
  EXPECT_EQ(table.size(), 70u);
  // The comparison uses string_view so that paths are ordered by their bytes rather than by
  // pointer.
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](const EmbeddedAsset& a, const EmbeddedAsset& b) {
    return std::string_view(a.path) < std::string_view(b.path);
  })) << "lookup is a binary search over the keys";
  EXPECT_TRUE(find_asset(table, "/index.html"));
  EXPECT_EQ(keys_matching(std::regex(R"(/assets/[^/]+\.js)")).size(), 1u);
  EXPECT_EQ(keys_matching(std::regex(R"(/assets/[^/]+\.css)")).size(), 1u);

  ASSERT_EQ(kLogoNames.size(), 67u) << "the connector list of web/scripts/make-logos.mjs";
  std::vector<std::string> expected_logos;
  for (const auto& name : kLogoNames) expected_logos.push_back("/logos/" + name + ".png");
  std::sort(expected_logos.begin(), expected_logos.end());
  // The table is sorted, so keys_matching yields sorted keys and can be compared with the sorted
  // expected list. Any extra or missing logo breaks the equality.
  EXPECT_EQ(keys_matching(std::regex(R"(/logos/.*)")), expected_logos);
}

TEST(EmbeddedTable, PageDocumentReferencesTheStoredScriptAndStyleSheet) {
  const std::string page = page_document();
  ASSERT_FALSE(page.empty());
  std::smatch script, sheet;
  // The pattern needs the attributes in exactly this order, as the built page writes them.
  ASSERT_TRUE(
      std::regex_search(page, script, std::regex(R"re(<script type="module" crossorigin src="([^"]+)")re")));
  ASSERT_TRUE(
      std::regex_search(page, sheet, std::regex(R"re(<link rel="stylesheet" crossorigin href="([^"]+)")re")));
  EXPECT_EQ(keys_matching(std::regex(R"(/assets/[^/]+\.js)")), std::vector<std::string>{script[1].str()});
  EXPECT_EQ(keys_matching(std::regex(R"(/assets/[^/]+\.css)")), std::vector<std::string>{sheet[1].str()});
  // Dereferenced without a check, since the equalities above already showed that both keys are
  // stored.
  EXPECT_EQ(resolve_asset(embedded_assets(), script[1].str())->content_type, "text/javascript");
  EXPECT_EQ(resolve_asset(embedded_assets(), sheet[1].str())->content_type, "text/css");
}

TEST(EmbeddedTable, EveryEntryDecompressesToItsRecordedSize) {
  for (const auto& asset : embedded_assets()) {
    // Each failure names the entry's path, whether decompression fails or the size is wrong.
    auto bytes = decompress_asset(asset);
    ASSERT_TRUE(bytes) << asset.path;
    EXPECT_EQ(bytes->size(), asset.raw_size) << asset.path;
  }
}

TEST(EmbeddedTable, LogosAre64By64Pictures) {
  for (const auto& name : kLogoNames) {
    auto logo = resolve_asset(embedded_assets(), "/logos/" + name + ".png");
    ASSERT_TRUE(logo) << name;
    ASSERT_EQ(logo->path, "/logos/" + name + ".png");
    EXPECT_EQ(logo->content_type, "image/png");
    const std::string& png = logo->bytes;
    // 24 bytes cover the 8-byte signature, the 4-byte chunk length, the 4-byte chunk type and the
    // 8 bytes of width and height.
    ASSERT_GE(png.size(), 24u) << name;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    EXPECT_EQ(png.substr(12, 4), "IHDR") << name;
    // Width and height are two 4-byte big-endian fields of the IHDR chunk.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x40", 8)) << name << ": not 64 x 64";
  }
}

TEST(EmbeddedTable, CalendarLogosShareOneStoredPicture) {
  const EmbeddedAsset* gcal = find_asset(embedded_assets(), "/logos/gcal.png");
  const EmbeddedAsset* gcalendar = find_asset(embedded_assets(), "/logos/gcalendar.png");
  ASSERT_TRUE(gcal && gcalendar);
  // The data pointers are compared, so both keys must point at the same stored bytes, not just
  // equal ones.
  EXPECT_EQ(gcal->data, gcalendar->data);
  EXPECT_EQ(resolve_asset(embedded_assets(), "/logos/gcal.png")->bytes,
            resolve_asset(embedded_assets(), "/logos/gcalendar.png")->bytes);
}

TEST(EmbeddedTable, LogosOtherwiseDiffer) {
  std::set<const unsigned char*> stored;
  for (const auto& name : kLogoNames)
    stored.insert(find_asset(embedded_assets(), "/logos/" + name + ".png")->data);
  // The one shared picture makes exactly one fewer distinct pointer than there are names. Any
  // further sharing makes the count smaller and fails.
  EXPECT_EQ(stored.size(), kLogoNames.size() - 1);
}

TEST(EmbeddedTable, MissingLogoAnswersThePageDocument) {
  // A missing logo key still resolves, falling back to the page document.
  auto answer = resolve_asset(embedded_assets(), "/logos/not_a_connector.png");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->path, "/index.html");
  EXPECT_EQ(answer->content_type, "text/html");
  EXPECT_EQ(answer->bytes, page_document());
}

}  // namespace
}  // namespace zd
