// Which addresses the page may hand to the system opener.
#include "services/shell_open.h"

#include <gtest/gtest.h>

#include <string>

#include "opener.h"

namespace zd {
namespace {

TEST(OpenScope, AllowsWebMailAndPhoneAddressesOnly) {
  struct Case {
    std::string address;
    bool allowed;
  } cases[] = {
      {"https://example.com/path", true},
      {"http://127.0.0.1:8080/", true},
      {"https://a", false},  // the scope wants one more character after the first word character
      {"https://ab", true},
      {"https://a-", true},
      {"https://_x", true},
      {"https://a\n", false},  // that character is not a line break
      {"https://a\r", false},
      {"https://a b\nc", true},
      {"mailto:someone@example.com", true},
      {"mailto:@x", false},
      {"tel:5551234", true},
      {"tel:+15551234", false},  // not a word character after the scheme
      {"https://-bad.example", false},
      {"https://é.example", false},  // word characters are ASCII
      {"https://", false},
      {"http:/x", false},
      {"HTTPS://example.com", false},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"xterm", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {" https://example.com", false},
      {"", false},
      {"https://example.com/" + std::string(kMaxOpenTargetBytes - 20, 'a'), true},
      {"https://example.com/" + std::string(kMaxOpenTargetBytes - 19, 'a'), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(open_scope_allows(c.address), c.allowed)
        << c.address.substr(0, 40) << " (" << c.address.size() << " bytes)";
}

// A backtracking expression recursed once per character and overflowed the stack near 50,000.
TEST(OpenScope, ALongAddressIsRefusedWithoutRecursion) {
  for (std::size_t length : {50'000u, 1u << 20, 16u << 20})
    EXPECT_FALSE(open_scope_allows("https://example.com/" + std::string(length, 'a'))) << length;
}

TEST(OpenScope, AnOverlongTargetIsRefusedWithItsLength) {
  EXPECT_EQ(overlong_target(std::string(kMaxOpenTargetBytes, 'a')), std::nullopt);
  EXPECT_EQ(overlong_target("https://example.com/" + std::string(1 << 20, 'a')),
            "refused to open an address of 1048596 bytes: at most 32768 bytes can be opened");
}

}  // namespace
}  // namespace zd
