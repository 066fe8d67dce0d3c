// Release versions as the update manifest names them: "MAJOR.MINOR.PATCH", optionally with a leading "v"
// and a pre-release after "-" (which sorts before its release). Build metadata after "+" is ignored.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace zd::updater {

struct Version {
  unsigned long major = 0, minor = 0, patch = 0;
  std::string pre_release;  // empty for a release
};

std::optional<Version> parse_version(std::string_view text);

// "MAJOR.MINOR.PATCH", with "-" and the pre-release when there is one.
std::string to_string(const Version& version);

// Semantic-version precedence: numbers first, then a release above any of its pre-releases, pre-releases
// compared identifier by identifier (numeric ones as numbers and below alphanumeric ones).
std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace zd::updater
