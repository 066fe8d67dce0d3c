// Which addresses the page may hand to the system opener.
#include "services/shell_open.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(OpenScope, AllowsWebMailAndPhoneAddressesOnly) {
  struct Case {
    const char* address;
    bool allowed;
  } cases[] = {
      {"https://example.com/path", true},
      {"http://127.0.0.1:8080/", true},
      {"https://a", false},  // the expression wants one more character after the first word character
      {"https://ab", true},
      {"mailto:someone@example.com", true},
      {"tel:5551234", true},
      {"tel:+15551234", false},  // not a word character after the scheme
      {"https://-bad.example", false},
      {"https://", false},
      {"HTTPS://example.com", false},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"xterm", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {" https://example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(open_scope_allows(c.address), c.allowed) << c.address;
}

}  // namespace
}  // namespace zd
