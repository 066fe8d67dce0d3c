// The system opener: `xdg-open` (here a stand-in first on PATH) starts with default signals, and an
// address longer than it takes never reaches it.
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

}  // namespace
}  // namespace zd
