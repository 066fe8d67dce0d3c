// The relaunch after an update: the process is replaced by the installed executable; when that one cannot
// start (it ends at once, or cannot be started at all) while the replaced executable is still kept beside
// it, the guard puts the replaced one back and starts it with the launch's arguments. A new executable
// that has started (it removes the kept one) is left alone.
#include "relaunch.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "temp_dir.h"
#include "whole_file.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_program(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, fs::perms(0755));
}

std::string contents(const fs::path& path) {
  return read_whole_file(path).value_or("(none)");
}

// Whether `done` holds within 10 s.
bool soon(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

// A guard still watching a relaunch whose arguments name `dir`.
bool guard_running(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    auto comm = read_whole_file(entry.path() / "comm");
    auto cmdline = read_whole_file(entry.path() / "cmdline");
    if (comm && cmdline && comm->starts_with("zd-relaunch") &&
        cmdline->find(dir.string()) != std::string::npos)
      return true;
  }
  return false;
}

struct Relaunch : ::testing::Test {
  test::TempDir tmp;
  fs::path installed = tmp.path() / "app" / "dashboard";
  fs::path previous = tmp.path() / "app" / ".dashboard.previous";
  fs::path old_ran = tmp.path() / "old-ran";
  // The replaced version: says that it ran, how it was started and with what.
  std::string old_version = "#!/bin/sh\necho \"$0|$1|$2\" > '" + (tmp.path() / "old-ran").string() + "'\n";

  void SetUp() override { fs::create_directories(installed.parent_path()); }

  // An "application" (a forked test process) that relaunches itself as `installed`; answers how its
  // process ended.
  int relaunch_as(const std::string& new_version) {
    write_program(installed, new_version);
    write_program(previous, old_version);
    const pid_t app = ::fork();
    if (app == 0) relaunch(installed, previous, {"zudodure://oauth/x y", "second"});
    int status = 0;
    ::waitpid(app, &status, 0);
    return status;
  }
};

TEST_F(Relaunch, ANewExecutableThatCannotStartGivesWayToThePreviousOne) {
  struct Case {
    const char* name;
    std::string new_version;
  };
  const Case cases[] = {
      {"ends at once", "#!/bin/sh\nexit 1\n"},
      {"crashes at once", "#!/bin/sh\nkill -SEGV $$\n"},
      {"cannot be started at all", "not a program\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(old_ran);
    relaunch_as(c.new_version);
    ASSERT_TRUE(soon([&] { return fs::exists(old_ran); })) << "the previous version was not started";
    EXPECT_EQ(contents(old_ran), installed.string() + "|zudodure://oauth/x y|second\n");
    EXPECT_EQ(contents(installed), old_version) << "put back in place of the new one";
    EXPECT_FALSE(fs::exists(previous));
    EXPECT_EQ(fs::status(installed).permissions(), fs::perms(0755));
  }
}

TEST_F(Relaunch, ANewExecutableThatStartedIsLeftAlone) {
  // The new version, once started, lets go of the previous one (as the application does with its window
  // open) and then ends by itself.
  const fs::path new_ran = tmp.path() / "new-ran";
  const std::string new_version =
      "#!/bin/sh\nrm -f '" + previous.string() + "'\necho \"$0|$1\" > '" + new_ran.string() + "'\n";
  const int status = relaunch_as(new_version);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(contents(new_ran), installed.string() + "|zudodure://oauth/x y\n")
      << "the same process, replaced";
  ASSERT_TRUE(soon([&] { return !guard_running(tmp.path()); })) << "the guard stayed";
  EXPECT_FALSE(fs::exists(old_ran));
  EXPECT_EQ(contents(installed), new_version);
}

TEST_F(Relaunch, WithoutAnUpdateNothingGuardsTheRelaunch) {
  write_program(installed, "#!/bin/sh\nexit 1\n");
  const pid_t app = ::fork();
  if (app == 0) relaunch(installed, previous, {});
  int status = 0;
  ::waitpid(app, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_FALSE(guard_running(tmp.path()));
  EXPECT_EQ(contents(installed), "#!/bin/sh\nexit 1\n");
}

}  // namespace
}  // namespace zd
