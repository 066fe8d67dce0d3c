/*
 * Checks that parse_version accepts three dot-separated numbers with an optional leading v and
 * optional dotted pre-release or build suffixes, refusing leading zeros, missing or extra parts,
 * empty or stray characters, surrounding spaces and a number too large to hold, and that compare
 * ranks parsed versions by precedence.
 */
#include "updater/version.h"

#include <gtest/gtest.h>

namespace zd::updater {
namespace {

TEST(UpdaterVersion, ParsesReleasesAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"0.2.13", true},        {"v1.0.0", true},       {"1.2.3-beta.1", true},
      {"1.2.3+build.7", true}, {"1.2", false},         {"1.2.3.4", false},
      {"01.2.3", false},       {"1.-2.3", false},      {"", false},
      {"1.2.3-", false},       {"1.2.3-be_ta", false}, {"a.b.c", false},
      {" 1.2.3", false},       {"1.2.3 ", false},      {"99999999999999999999.0.0", false},
  };
  // Streaming the text names the failing entry, since every case shares this one assertion.
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text).has_value(), c.valid) << c.text;
}

// Numeric identifiers rank as numbers (beta.2 below beta.11, 0.2.9 below 0.2.13), a pre-release
// ranks below its release, and alpha ranks below alpha.1.
TEST(UpdaterVersion, OrdersByPrecedence) {
  // Each is below the next.
  const char* ascending[] = {
      "0.2.9",        "0.2.13",        "0.3.0-alpha", "0.3.0-alpha.1", "0.3.0-alpha.beta",
      "0.3.0-beta.2", "0.3.0-beta.11", "0.3.0-rc.1",  "0.3.0",         "0.10.0",
      "1.0.0"};
  // Only neighbours are compared, both ways: the 11 entries give 10 pairs.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto lower = parse_version(ascending[i]), higher = parse_version(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i];
    EXPECT_TRUE(compare(*lower, *higher) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare(*higher, *lower) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Neither a leading v nor build metadata counts toward precedence, so these two are equal.
  EXPECT_TRUE(compare(*parse_version("v0.2.13"), *parse_version("0.2.13+abc")) == 0);
}

}  // namespace
}  // namespace zd::updater
