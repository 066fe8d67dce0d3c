// The table compiled into the executable from the front-end build: its keys, the page document's
// references into it, the logos, and that every entry decompresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "asset_table.h"
#include "whole_file.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

// The front-end's static files (web/public), which the build copies beside the page, script and sheet.
std::vector<std::string> public_files() {
  // Each key is "/" plus the path relative to web/public, sorted to compare directly with the
  // table's sorted keys.
  const fs::path root = fs::path(ZD_TEST_SOURCE_DIR) / "web" / "public";
  std::vector<std::string> keys;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) keys.push_back("/" + entry.path().lexically_relative(root).string());
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<std::string> logo_names() {
  std::vector<std::string> names;
  for (const auto& key : public_files())
    if (key.starts_with("/logos/") && key.ends_with(".png")) names.push_back(key.substr(7, key.size() - 11));
  return names;
}

// The connector names, read from the one list that draws the logos (web/scripts/make-logos.mjs).
std::vector<std::string> listed_logo_names() {
  // An unreadable file or a missing list gives an empty result, which the table test asserts
  // against.
  auto source = read_whole_file(std::string(ZD_TEST_SOURCE_DIR) + "/web/scripts/make-logos.mjs");
  std::smatch list;
  if (!source || !std::regex_search(*source, list, std::regex(R"(export const LOGO_NAMES = \[([^\]]*)\])")))
    return {};
  const std::string body = list[1].str();
  // Only quoted names of lowercase letters, digits and underscores count as connectors.
  const std::regex quoted(R"re("([a-z0-9_]+)")re");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), quoted); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1].str());
  std::sort(names.begin(), names.end());
  return names;
}

// regex_match must cover the whole key; [^/]+ in the callers' patterns excludes nested folders
// under /assets.
std::vector<std::string> keys_matching(const std::regex& pattern) {
  std::vector<std::string> keys;
  for (const auto& asset : embedded_assets())
    if (std::regex_match(asset.path, pattern)) keys.emplace_back(asset.path);
  return keys;
}

// An empty string stands for a missing page, which callers catch with ASSERT_FALSE(page.empty()).
std::string page_document() {
  auto page = resolve_asset(embedded_assets(), "/index.html");
  return page ? page->bytes : std::string();
}

TEST(EmbeddedTable, HoldsThePageOneScriptOneStyleSheetAndThePublicFiles) {
  auto table = embedded_assets();
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](const EmbeddedAsset& a, const EmbeddedAsset& b) {
    return std::string_view(a.path) < std::string_view(b.path);
  })) << "lookup is a binary search over the keys";
  const auto scripts = keys_matching(std::regex(R"(/assets/[^/]+\.js)"));
  const auto sheets = keys_matching(std::regex(R"(/assets/[^/]+\.css)"));
  ASSERT_EQ(scripts.size(), 1u);
  ASSERT_EQ(sheets.size(), 1u);

  std::vector<std::string> expected = public_files();
  ASSERT_FALSE(listed_logo_names().empty()) << "the connector list of web/scripts/make-logos.mjs";
  EXPECT_EQ(logo_names(), listed_logo_names()) << "one logo for each listed connector";
  // The expected keys are the public files plus the page, the one script and the one sheet. Exact
  // equality rules out any extra or missing entry.
  expected.insert(expected.end(), {"/index.html", scripts[0], sheets[0]});
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> keys;
  for (const auto& asset : table) keys.emplace_back(asset.path);
  EXPECT_EQ(keys, expected);
}

// The patterns expect the attributes in the exact order written into the page, and each reference
// must name the single stored script or sheet.
TEST(EmbeddedTable, PageDocumentReferencesTheStoredScriptAndStyleSheet) {
  const std::string page = page_document();
  ASSERT_FALSE(page.empty());
  std::smatch script, sheet;
  ASSERT_TRUE(
      std::regex_search(page, script, std::regex(R"re(<script type="module" crossorigin src="([^"]+)")re")));
  ASSERT_TRUE(
      std::regex_search(page, sheet, std::regex(R"re(<link rel="stylesheet" crossorigin href="([^"]+)")re")));
  EXPECT_EQ(keys_matching(std::regex(R"(/assets/[^/]+\.js)")), std::vector<std::string>{script[1].str()});
  EXPECT_EQ(keys_matching(std::regex(R"(/assets/[^/]+\.css)")), std::vector<std::string>{sheet[1].str()});
  EXPECT_EQ(resolve_asset(embedded_assets(), script[1].str())->content_type, "text/javascript");
  EXPECT_EQ(resolve_asset(embedded_assets(), sheet[1].str())->content_type, "text/css");
}

// Every entry is checked, not only those a test requests, so any damaged blob in the build is
// caught.
TEST(EmbeddedTable, EveryEntryDecompressesToItsRecordedSize) {
  for (const auto& asset : embedded_assets()) {
    auto bytes = decompress_asset(asset);
    ASSERT_TRUE(bytes) << asset.path;
    EXPECT_EQ(bytes->size(), asset.raw_size) << asset.path;
  }
}

// In a PNG, the IHDR chunk type sits at bytes 12–15, followed by width and height as big-endian
// 32-bit values at 16–23. Both must be 64, that is 0x40.
TEST(EmbeddedTable, LogosAre64By64Pictures) {
  for (const auto& name : logo_names()) {
    auto logo = resolve_asset(embedded_assets(), "/logos/" + name + ".png");
    ASSERT_TRUE(logo) << name;
    ASSERT_EQ(logo->path, "/logos/" + name + ".png");
    EXPECT_EQ(logo->content_type, "image/png");
    const std::string& png = logo->bytes;
    ASSERT_GE(png.size(), 24u) << name;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    EXPECT_EQ(png.substr(12, 4), "IHDR") << name;
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x40", 8)) << name << ": not 64 x 64";
  }
}

TEST(EmbeddedTable, CalendarLogosShareOneStoredPicture) {
  const EmbeddedAsset* gcal = find_asset(embedded_assets(), "/logos/gcal.png");
  const EmbeddedAsset* gcalendar = find_asset(embedded_assets(), "/logos/gcalendar.png");
  ASSERT_TRUE(gcal && gcalendar);
  EXPECT_EQ(gcal->data, gcalendar->data);
  EXPECT_EQ(resolve_asset(embedded_assets(), "/logos/gcal.png")->bytes,
            resolve_asset(embedded_assets(), "/logos/gcalendar.png")->bytes);
}

// Only the calendar pair shares storage, so the distinct data pointers number one fewer than the
// logos.
TEST(EmbeddedTable, LogosOtherwiseDiffer) {
  std::set<const unsigned char*> stored;
  for (const auto& name : logo_names())
    stored.insert(find_asset(embedded_assets(), "/logos/" + name + ".png")->data);
  EXPECT_EQ(stored.size(), logo_names().size() - 1);
}

// The fallback covers logos too: an unknown picture path gets the page's bytes and text/html.
TEST(EmbeddedTable, MissingLogoAnswersThePageDocument) {
  auto answer = resolve_asset(embedded_assets(), "/logos/not_a_connector.png");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->path, "/index.html");
  EXPECT_EQ(answer->content_type, "text/html");
  EXPECT_EQ(answer->bytes, page_document());
}

}  // namespace
}  // namespace zd
