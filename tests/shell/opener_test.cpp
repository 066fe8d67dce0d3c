// The system opener: `xdg-open` (here a stand-in first on PATH) starts with default signals, an address
// longer than it takes never reaches it, and the scope of what the page may open.
#include "opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "scoped_env.h"
#include "signal_state.h"
#include "temp_dir.h"
#include "whole_file.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

// A stand-in `xdg-open` that writes its own signal state into the file it is asked to open.
struct FakeXdgOpen {
  test::TempDir dir;
  test::ScopedEnv path{"PATH", std::nullopt};

  FakeXdgOpen() {
    const fs::path script = dir.path() / "xdg-open";
    // The shell reads its state with builtins: while it forks a command it blocks every signal for a moment.
    const std::string text = "#!/bin/sh\necho called >> '" + calls().string() + "'\n" + R"(
while IFS= read -r line; do echo "$line"; done < /proc/$$/status > "$1.part"
mv "$1.part" "$1"
)";
    EXPECT_TRUE(write_whole_file(script.string(), text));
    ::chmod(script.c_str(), 0755);
    ::setenv("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str(), 1);
  }
  fs::path calls() const { return dir.path() / "calls"; }
  // What the stand-in wrote into `target`, once it did (empty after 10 s).
  std::string written(const fs::path& target) {
    for (int i = 0; i < 1000 && !fs::exists(target); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_whole_file(target.string()).value_or("");
  }
};

TEST(Opener, StartsWithDefaultSignals) {
  FakeXdgOpen opener;
  test::IgnoredAndBlockedSignals app;
  const fs::path target = opener.dir.path() / "state";
  ASSERT_TRUE(open_with_system(target.string()));
  EXPECT_EQ(test::signal_state_in(opener.written(target)), test::kDefaultSignals);
}

TEST(Opener, RefusesAnOverlongTargetWithoutStartingAnything) {
  FakeXdgOpen opener;
  const std::string overlong = (opener.dir.path() / std::string(kMaxOpenTargetBytes, 'a')).string();
  auto opened = open_with_system(overlong);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), *overlong_target(overlong));
  // The refusal comes before any start; a start would have been recorded by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(opener.calls()));
}

// Which addresses the page may hand to the system opener.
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
