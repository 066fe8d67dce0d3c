// The lookup rule by which the window's requests are answered from the embedded asset table, over a small
// table built here the way the build tool builds the real one.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "asset_table.h"

namespace zd {
namespace {

// Compresses with the default quality and window into a buffer sized by the encoder's worst-case
// bound plus slack. A compression failure is recorded as a test failure rather than thrown.
std::string brotli(const std::string& raw) {
  std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
  std::size_t size = out.size();
  // size goes in as the buffer's capacity and comes back as the number of compressed bytes
  // written, which the resize below keeps.
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                    raw.size(), reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// Keys sorted by path, as the generated table is; entries with equal content point at one stored array.
class FixtureTable {
 public:
  // Sorting the pairs orders them by path, so the entries come out in the key order the lookup
  // relies on. Content is compared before compressing, so a file whose bytes repeat an earlier
  // one's shares that one's stored blob.
  FixtureTable(std::initializer_list<std::pair<std::string, std::string>> files) {
    std::vector<std::pair<std::string, std::string>> sorted(files);
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [path, raw] : sorted) {
      paths_.push_back(path);
      const std::string* blob = nullptr;
      // A linear scan over the distinct contents so far. A match, as with the two calendar
      // pictures, makes both entries point at the same compressed bytes, which
      // SharedPictureAnswersTheSameBytesUnderBothKeys compares by pointer.
      for (std::size_t i = 0; i < raws_.size(); ++i)
        if (raws_[i] == raw) blob = &blobs_[i];
      if (!blob) {
        raws_.push_back(raw);
        // emplace_back on a deque returns a reference that later additions leave valid. With a
        // vector, earlier entries' data pointers could dangle after a regrowth.
        blob = &blobs_.emplace_back(brotli(raw));
      }
      // The entry holds pointers into paths_ and blobs_, the compressed size, and the uncompressed
      // size that decompression must reproduce exactly.
      entries_.push_back({paths_.back().c_str(), reinterpret_cast<const unsigned char*>(blob->data()),
                          blob->size(), raw.size()});
    }
  }
  // The span and every pointer in it are valid only while this FixtureTable lives.
  std::span<const EmbeddedAsset> table() const { return entries_; }

 private:
  // raws_ and blobs_ run in parallel: blobs_[i] is the compression of raws_[i].
  std::deque<std::string> paths_, raws_, blobs_;  // deque: stable addresses for the entries
  std::vector<EmbeddedAsset> entries_;
};

const std::string kPage = "<!doctype html><html lang=\"en\"><div id=\"root\"></div></html>";
const std::string kScript = "console.log('front-end');";
const std::string kSheet = ":root{--surface:255 255 255}";
// The length argument keeps the embedded zero bytes, which a C-string constructor would stop at.
// The two pictures differ only in the text appended after the shared header.
const std::string kCalendarPicture = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "calendar";
const std::string kGithubPicture = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "github";

// Built once on first use and shared by every test. The entries cover suffix completion (about,
// docs), a space needing percent-decoding, and two keys with equal content.
const FixtureTable& app_table() {
  static const FixtureTable table{
      {"/index.html", kPage},
      {"/assets/index-3f2a.js", kScript},
      {"/assets/index-9c1d.css", kSheet},
      {"/logos/gcal.png", kCalendarPicture},
      {"/logos/gcalendar.png", kCalendarPicture},
      {"/logos/github.png", kGithubPicture},
      {"/logos/a b.png", "spaced"},
      {"/about.html", "about page"},
      {"/docs/index.html", "docs page"},
  };
  return table;
}

// One request together with what it must resolve to. bytes is the decompressed content, not the
// stored brotli data.
struct LookupCase {
  std::string request;
  std::string key;  // the table key that answers
  std::string content_type;
  std::string bytes;
};

class ResolveAsset : public ::testing::TestWithParam<LookupCase> {};

// The ASSERT stops the test before an empty response is dereferenced.
TEST_P(ResolveAsset, AnswersTheExpectedEntry) {
  const LookupCase& c = GetParam();
  auto response = resolve_asset(app_table().table(), c.request);
  ASSERT_TRUE(response) << c.request;
  EXPECT_EQ(response->path, c.key) << c.request;
  EXPECT_EQ(response->content_type, c.content_type) << c.request;
  EXPECT_EQ(response->bytes, c.bytes) << c.request;
}

// Taken together, the cases expect one trailing slash to be dropped and the path percent-decoded.
// The result is then tried as is, with ".html", then with "/index.html". Anything else, such as a
// second slash or a different letter case, falls back to "/index.html".
INSTANTIATE_TEST_SUITE_P(
    Paths, ResolveAsset,
    ::testing::Values(
        // The page document, however it is named.
        LookupCase{"", "/index.html", "text/html", kPage}, LookupCase{"/", "/index.html", "text/html", kPage},
        LookupCase{"/index.html", "/index.html", "text/html", kPage},
        LookupCase{"/index", "/index.html", "text/html", kPage},
        LookupCase{"index.html", "/index.html", "text/html", kPage},
        // The script, the style sheet and the logos, each with its own content type.
        LookupCase{"/assets/index-3f2a.js", "/assets/index-3f2a.js", "text/javascript", kScript},
        LookupCase{"/assets/index-9c1d.css", "/assets/index-9c1d.css", "text/css", kSheet},
        LookupCase{"/logos/github.png", "/logos/github.png", "image/png", kGithubPicture},
        // ".html" and "/index.html" appended, with and without one trailing "/".
        LookupCase{"/about", "/about.html", "text/html", "about page"},
        LookupCase{"/about/", "/about.html", "text/html", "about page"},
        LookupCase{"/docs", "/docs/index.html", "text/html", "docs page"},
        LookupCase{"/docs/", "/docs/index.html", "text/html", "docs page"},
        LookupCase{"/assets/index-3f2a.js/", "/assets/index-3f2a.js", "text/javascript", kScript},
        // Percent-encoding is decoded before the lookup, in either case of hex digits.
        LookupCase{"/logos/a%20b.png", "/logos/a b.png", "image/png", "spaced"},
        LookupCase{"/logos/%67%63al.png", "/logos/gcal.png", "image/png", kCalendarPicture},
        LookupCase{"/%61bout", "/about.html", "text/html", "about page"},
        LookupCase{"/docs%2F", "/docs/index.html", "text/html", "docs page"},
        // Everything the table lacks answers the page document, a missing logo included.
        LookupCase{"/logos/unknown.png", "/index.html", "text/html", kPage},
        LookupCase{"/logos/GitHub.png", "/index.html", "text/html", kPage},
        LookupCase{"/logos/github", "/index.html", "text/html", kPage},
        LookupCase{"/about//", "/index.html", "text/html", kPage},
        LookupCase{"/index.htm", "/index.html", "text/html", kPage},
        LookupCase{"/settings/secrets", "/index.html", "text/html", kPage}));

// The two keys share one data pointer, yet each resolves under its own path to the same
// decompressed picture.
TEST(ResolveAsset, SharedPictureAnswersTheSameBytesUnderBothKeys) {
  auto table = app_table().table();
  const EmbeddedAsset* gcal = find_asset(table, "/logos/gcal.png");
  const EmbeddedAsset* gcalendar = find_asset(table, "/logos/gcalendar.png");
  ASSERT_TRUE(gcal && gcalendar);
  EXPECT_EQ(gcal->data, gcalendar->data);

  auto a = resolve_asset(table, "/logos/gcal.png");
  auto b = resolve_asset(table, "/logos/gcalendar.png");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->path, "/logos/gcal.png");
  EXPECT_EQ(b->path, "/logos/gcalendar.png");
  EXPECT_EQ(a->bytes, kCalendarPicture);
  EXPECT_EQ(a->bytes, b->bytes);
}

// The fallback needs "/index.html" in the table, so both the unknown logo and "/", which maps to
// the page, answer nothing. Exact keys still resolve.
TEST(ResolveAsset, NothingAnswersWithoutAPageDocument) {
  FixtureTable table{{"/logos/github.png", kGithubPicture}};
  EXPECT_FALSE(resolve_asset(table.table(), "/logos/unknown.png"));
  EXPECT_FALSE(resolve_asset(table.table(), "/"));
  EXPECT_TRUE(resolve_asset(table.table(), "/logos/github.png"));
}

TEST(ResolveAsset, EmptyTableAnswersNothing) {
  EXPECT_FALSE(resolve_asset({}, "/index.html"));
}

// The EmbeddedAsset values point into stored, truncated and garbage, which must outlive the loop.
// Decompression must give exactly raw_size bytes, so a size off by one either way fails like a cut
// or a non-brotli stream.
TEST(ResolveAsset, DamagedStoredBytesAnswerNothingRatherThanGarbage) {
  const std::string stored = brotli(kPage);
  const std::string truncated = stored.substr(0, stored.size() / 2);
  const std::string garbage = "not brotli at all";
  struct Damage {
    const char* what;
    EmbeddedAsset asset;
  } damages[] = {
      {"truncated",
       {"/index.html", reinterpret_cast<const unsigned char*>(truncated.data()), truncated.size(),
        kPage.size()}},
      {"not compressed",
       {"/index.html", reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size(), kPage.size()}},
      {"raw size too large",
       {"/index.html", reinterpret_cast<const unsigned char*>(stored.data()), stored.size(),
        kPage.size() + 1}},
      {"raw size too small",
       {"/index.html", reinterpret_cast<const unsigned char*>(stored.data()), stored.size(),
        kPage.size() - 1}},
  };
  for (const auto& d : damages) {
    EXPECT_FALSE(decompress_asset(d.asset)) << d.what;
    // In a one-entry table, "/" maps to the damaged "/index.html" itself. A failure here shows
    // resolve_asset passes the decompression failure on instead of returning bytes.
    EXPECT_FALSE(resolve_asset(std::span<const EmbeddedAsset>(&d.asset, 1), "/")) << d.what;
  }
}

// Empty, one-byte and 200000-byte inputs each round-trip through the fixture's compression and
// decompress_asset unchanged.
TEST(DecompressAsset, RestoresEmptyAndLargeFiles) {
  std::string large;
  for (int i = 0; i < 200000; ++i) large += static_cast<char>('a' + (i * 7919) % 26);
  for (const std::string& raw : {std::string(), std::string("x"), large}) {
    FixtureTable table{{"/f.txt", raw}};
    auto bytes = decompress_asset(table.table()[0]);
    ASSERT_TRUE(bytes) << raw.size();
    EXPECT_EQ(*bytes, raw);
  }
}

// Only an exact, case-sensitive key matches. Slash stripping, suffix completion and the page
// fallback belong to resolve_asset. "" and "/zzz" sort before and after every key, probing both
// ends of the search.
TEST(FindAsset, MatchesWholeKeysOnly) {
  auto table = app_table().table();
  struct Case {
    const char* key;
    bool found;
  } cases[] = {
      {"/index.html", true},
      {"/logos/gcal.png", true},
      {"/logos/gcalendar.png", true},
      {"/index.htm", false},
      {"/index.html/", false},
      {"index.html", false},
      {"/logos/gcal", false},
      {"/", false},
      {"", false},
      {"/zzz", false},
      {"/ABOUT.html", false},
  };
  for (const auto& c : cases) {
    const EmbeddedAsset* asset = find_asset(table, c.key);
    EXPECT_EQ(asset != nullptr, c.found) << c.key;
    if (asset) {
      // Checks that the entry found has exactly the key asked for, not just a neighbour in sort
      // order.
      EXPECT_STREQ(asset->path, c.key);
    }
  }
}

// The cases expect each %XX with hex digits of either case to become one byte, in a single pass
// ("%2541" gives "%41"). A short or non-hex escape and '+' stay as written.
TEST(PercentDecode, DecodesEscapesAndKeepsEverythingElse) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"/plain/path.png", "/plain/path.png"},
      {"%41", "A"},
      {"a%2fb%2Fc", "a/b/c"},
      {"%e2%80%a6", "\xe2\x80\xa6"},
      {"%2541", "%41"},  // decoded once only
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%g1", "%zz%g1"},
      {"a+b", "a+b"},
      {"%20%", " %"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

// Only the final extension counts: "/logos/png" has no dot, so it gets the generic type.
TEST(ContentTypeFor, NamesTheKindOfEachFile) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-3f2a.js", "text/javascript"},
      {"/assets/index-9c1d.css", "text/css"},
      {"/logos/gcal.png", "image/png"},
      {"/logos/png", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace zd
