/*
 * Tests how an update manifest is read, which update it offers and which addresses it may point
 * to. `parse_manifest` turns the text into a manifest, or into an error that names the first
 * problem it finds. `offered_update` then takes the running version and a platform key, and
 * returns an update only when that platform has an entry whose version is newer. The address rule
 * checked by `check_update_address` also runs inside `parse_manifest` on each platform's package
 * address, so an address it refuses makes the whole manifest fail.
 */
#include "updater/manifest.h"

#include "updater/download.h"

#include <gtest/gtest.h>

namespace zd::updater {
namespace {

// The running version that every case compares against; the dereference relies on the text
// parsing.
const Version kRunning = *parse_version("0.2.13");

// Builds a manifest with one platform entry whose package address ends with the version, so each
// case can check that the offered address matches.
std::string manifest(const std::string& version, const std::string& platform = "linux-x86_64") {
  return R"({"version":")" + version +
         R"(","notes":"Fixes","pub_date":"2026-12-01T10:00:00Z","platforms":{")" + platform +
         R"(":{"url":"https://cdn.example/dashboard-)" + version + R"(","signature":"c2ln"}}})";
}

TEST(UpdateManifest, OffersOnlyANewerVersionForThisPlatform) {
  struct Case {
    std::string text;
    std::optional<std::string> offered;
  } cases[] = {
      {manifest("0.2.14"), "0.2.14"},          {manifest("1.0.0-rc.1"), "1.0.0-rc.1"},
      {manifest("0.2.13"), std::nullopt},      {manifest("0.2.12"), std::nullopt},
      {manifest("0.2.13-rc.9"), std::nullopt}, {manifest("0.3.0", "darwin-aarch64"), std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_manifest(c.text);
    ASSERT_TRUE(parsed) << parsed.error();
    auto update = offered_update(*parsed, kRunning, "linux-x86_64");
    ASSERT_EQ(update.has_value(), c.offered.has_value()) << c.text;
    if (!update) continue;
    EXPECT_EQ(update->version, *c.offered);
    EXPECT_EQ(update->notes, "Fixes");
    EXPECT_EQ(update->pub_date, "2026-12-01T10:00:00Z");
    EXPECT_EQ(update->package.url, "https://cdn.example/dashboard-" + *c.offered);
    EXPECT_EQ(update->package.signature, "c2ln");
  }
}

TEST(UpdateManifest, NotesAndDateMayBeLeftOut) {
  auto parsed = parse_manifest(
      R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"http://127.0.0.1:1/p","signature":"s"}},"extra":1})");
  ASSERT_TRUE(parsed) << parsed.error();
  auto update = offered_update(*parsed, kRunning, "linux-x86_64");
  ASSERT_TRUE(update);
  // A missing notes or date field becomes an empty text.
  EXPECT_EQ(update->notes, "");
  EXPECT_EQ(update->pub_date, "");
}

TEST(UpdateManifest, ABrokenManifestSaysWhatIsWrong) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"", "the update manifest is not valid JSON"},
      {"<html>not found</html>", "the update manifest is not valid JSON"},
      {R"(["0.3.0"])", "the update manifest is not a JSON object"},
      {R"({"platforms":{}})", "the update manifest has no \"version\""},
      {R"({"version":3,"platforms":{}})", "the update manifest: \"version\" is not a text"},
      {R"({"version":"latest","platforms":{}})", "the update manifest: \"latest\" is not a version"},
      {R"({"version":"0.3.0"})", "the update manifest has no \"platforms\" object"},
      {R"({"version":"0.3.0","notes":["a"],"platforms":{}})", "the update manifest: \"notes\" is not a text"},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":"x"}})",
       "the update manifest, platform linux-x86_64 is not an object"},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "the update manifest, platform linux-x86_64 has no \"url\""},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"file:///etc/passwd","signature":"s"}}})",
       "the update manifest, platform linux-x86_64: the update address file:///etc/passwd is not http or "
       "https"},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"http://cdn.example/p","signature":"s"}}})",
       "the update manifest, platform linux-x86_64: the update address http://cdn.example/p is refused: "
       "plain "
       "http is accepted only on this machine (loopback); use https"},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"https://a/b"}}})",
       "the update manifest, platform linux-x86_64 has no \"signature\""},
      {std::string(100000, '['), "the update manifest is not valid JSON"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_manifest(c.text);
    // The text is cut to 80 characters so that the 100000-character case stays readable in a
    // failure.
    ASSERT_FALSE(parsed) << c.text.substr(0, 80);
    EXPECT_EQ(parsed.error(), c.error) << c.text.substr(0, 80);
  }
}

// Plain http carries what anyone on the way makes of it: only an address on this machine may use it.
TEST(UpdateAddress, HttpsFromAnywhereAndPlainHttpOnlyOnThisMachine) {
  // The scheme and the "localhost" name match without regard to case. Any 127.x address is
  // accepted, and so is the bracketed IPv6 loopback with a port.
  for (const char* allowed : {"https://cdn.example/dashboard/latest.json", "HTTPS://203.0.113.7/p",
                              "http://127.0.0.1:8787/dashboard/latest.json", "http://127.0.0.2/p",
                              "http://localhost:1420/p", "http://LOCALHOST/p", "http://[::1]:8/p"})
    EXPECT_TRUE(check_update_address(allowed)) << allowed;
  struct Case {
    const char* url;
    const char* why;
  } refused[] = {
      {"http://cdn.example/p",
       "is refused: plain http is accepted only on this machine (loopback); use https"},
      {"http://192.0.2.1/p", "is refused: plain http is accepted only on this machine (loopback); use https"},
      {"http://[2001:db8::1]/p",
       "is refused: plain http is accepted only on this machine (loopback); use https"},
      {"http://localhost.cdn.example/p",
       "is refused: plain http is accepted only on this machine (loopback); use https"},
      {"http://127.0.0.1.cdn.example/p",
       "is refused: plain http is accepted only on this machine (loopback); use https"},
      {"ftp://127.0.0.1/p", "is not http or https"},
      {"/dashboard/latest.json", "is not valid"},
      {"https:///p", "is not valid"},
  };
  for (const auto& c : refused) {
    auto checked = check_update_address(c.url);
    ASSERT_FALSE(checked) << c.url;
    // Every refusal reads "the update address <url> <reason>".
    EXPECT_EQ(checked.error(), std::string("the update address ") + c.url + " " + c.why);
  }
}

}  // namespace
}  // namespace zd::updater
