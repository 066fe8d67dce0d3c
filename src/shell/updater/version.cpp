/*
 * Parses version strings into Version, orders them by semantic-version precedence and prints them
 * back. Parsing strips a leading "v" and any "+" metadata, splits off the pre-release at the first
 * "-", and requires exactly three numeric parts. compare walks major, minor and patch, then the
 * pre-release identifiers.
 */
#include "updater/version.h"

#include <charconv>
#include <vector>

namespace zd::updater {

namespace {

std::optional<unsigned long> parse_number(std::string_view text) {
  // Rejects empty parts and leading zeros such as "01", but accepts a lone "0". from_chars takes
  // no sign and reports out-of-range values, so "-1" and numbers beyond unsigned long give none.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto at = text.find(sep, start);
    // At npos, at - start is huge and substr clamps it to the rest. So "a..b" gives "a", "" and
    // "b", and an empty text gives one empty part.
    parts.push_back(text.substr(start, at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool is_identifier(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
      return false;
  return true;
}

bool all_digits(std::string_view part) {
  return part.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  Version version;
  // Cuts at the first "-", so "1.2.3-rc-1" has the pre-release "rc-1". "1.2.3-" leaves an empty
  // identifier and is refused.
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
    for (auto part : split(version.pre_release, '.'))
      if (!is_identifier(part)) return std::nullopt;
  }
  auto numbers = split(text, '.');
  if (numbers.size() != 3) return std::nullopt;
  auto major = parse_number(numbers[0]), minor = parse_number(numbers[1]), patch = parse_number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() || b.pre_release.empty())
    return a.pre_release.empty() <=> b.pre_release.empty();  // the release is the greater
  auto left = split(a.pre_release, '.'), right = split(b.pre_release, '.');
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    bool ln = all_digits(left[i]), rn = all_digits(right[i]);
    if (ln && rn) {
      // Numeric identifiers of different lengths are ordered by length, so "10" is greater than
      // "9" without converting. Equal lengths compare as text, so "12" is less than "21".
      if (auto c = left[i].size() <=> right[i].size(); c != 0)
        return c;  // no leading zeros: longer is larger
      if (auto c = left[i].compare(right[i]) <=> 0; c != 0) return c;
    } else if (ln != rn) {
      // A numeric identifier ranks below an alphanumeric one: "1" is less than "alpha".
      return ln ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = left[i].compare(right[i]) <=> 0; c != 0) {
      return c;
    }
  }
  // When all shared identifiers are equal, more identifiers win: "alpha" is less than "alpha.1".
  return left.size() <=> right.size();
}

// Prints without the "v" or build metadata that parsing dropped, so "v1.2.3+x" comes back as
// "1.2.3".
std::string to_string(const Version& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  return version.pre_release.empty() ? text : text + "-" + version.pre_release;
}

}  // namespace zd::updater
