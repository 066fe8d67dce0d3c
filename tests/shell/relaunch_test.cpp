// An installed update is guarded until the new version has started: should the application end in any
// way before that (killed or crashed before its relaunch, the new executable ending at once or not
// starting at all), the guard puts the replaced executable back with the installed file's mode and notes
// the update's version as undone; it starts the replaced version only when the application was
// relaunching. A new executable that has started (it removes the kept one) is left alone.
#include "relaunch.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "process/protocol.h"
#include "temp_dir.h"
#include "updater/install.h"
#include "whole_file.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string contents(const fs::path& path) {
  return read_whole_file(path).value_or("(none)");
}

// Whether `done` holds within a minute (a busy machine starts programs slowly).
bool soon(const std::function<bool()>& done) {
  for (int i = 0; i < 6000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

// A guard still watching an update whose arguments name `dir`.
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

struct UpdateGuard : ::testing::Test {
  test::TempDir tmp;
  fs::path installed = tmp.path() / "app" / "dashboard";
  fs::path previous = updater::previous_executable(installed);
  fs::path undone = updater::undone_marker(installed);
  fs::path old_ran = tmp.path() / "old-ran";
  const std::vector<std::string> args = {"zudodure://oauth/x y", "second"};
  // The replaced version: says that it ran, how it was started and with what.
  std::string old_version = "#!/bin/sh\necho \"$0|$1|$2\" > '" + (tmp.path() / "old-ran").string() + "'\n";

  void SetUp() override { fs::create_directories(installed.parent_path()); }

  // Installs `new_version` over the old one as an update does (which keeps the old one, the user's alone).
  void install(const std::string& new_version) {
    std::ofstream(installed, std::ios::binary) << old_version;
    fs::permissions(installed, fs::perms(0755));
    auto staged = updater::StagedPackage::create(installed);
    ASSERT_TRUE(staged) << staged.error();
    ASSERT_TRUE(staged->write(new_version));
    auto done = staged->install();
    ASSERT_TRUE(done) << done.error();
    ASSERT_EQ(fs::status(previous).permissions(), fs::perms(0700));
  }

  // An "application" (a forked test process) that installs `new_version`, starts the guard, and then does
  // what `then` does with the guard's channel; answers its pid once the guard is started.
  pid_t app_with_update(const std::string& new_version, const std::function<void(const Fd&)>& then) {
    install(new_version);
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t app = ::fork();
    if (app == 0) {
      ::close(ready[0]);
      auto channel = start_update_guard({installed, previous, undone, "0.2.14", args});
      if (!channel) {
        std::fprintf(stderr, "%s\n", channel.error().c_str());
        std::_Exit(3);
      }
      [[maybe_unused]] auto n = ::write(ready[1], "g", 1);
      ::close(ready[1]);
      then(*channel);
      std::_Exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the guard was not started";
    ::close(ready[0]);
    return app;
  }

  static int collect(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  // The replaced version is back in place, with the mode the installed file had, and the update undone.
  void expect_put_back() {
    EXPECT_EQ(contents(installed), old_version) << "put back in place of the new one";
    EXPECT_FALSE(fs::exists(previous));
    EXPECT_EQ(fs::status(installed).permissions(), fs::perms(0755));
    EXPECT_EQ(contents(undone), "0.2.14");
  }
};

TEST(UpdateGuardSteps, WaitsWhileTheApplicationRunsAndActsOnlyOnItsEnd) {
  using relaunch_guard::after_wait;
  using relaunch_guard::Step;
  struct Case {
    int polled;
    bool kept;
    Step step;
  };
  const Case cases[] = {
      {0, true, Step::KeepWatching},   // the wait's time ran out: the application still runs
      {-1, true, Step::KeepWatching},  // the wait was interrupted
      {1, true, Step::PutBack},        // it ended with the replaced executable still kept
      {1, false, Step::Done},          // it ended after the new version let go of the kept one
      {0, false, Step::Done},          // the new version started
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "poll " << c.polled << ", kept " << c.kept);
    EXPECT_EQ(after_wait(c.polled, c.kept), c.step);
  }
}

TEST_F(UpdateGuard, AnApplicationThatEndsBeforeItsRelaunchGetsThePreviousVersionBackWithoutAStart) {
  struct Case {
    const char* name;
    bool killed;
  };
  for (const Case c : {Case{"killed", true}, Case{"ended by itself", false}}) {
    SCOPED_TRACE(c.name);
    fs::remove(undone);
    const pid_t app = app_with_update("#!/bin/sh\nexit 1\n", [&](const Fd&) {
      if (c.killed) ::pause();  // until killed
    });
    if (c.killed) ::kill(app, SIGKILL);
    collect(app);
    ASSERT_TRUE(soon([&] { return contents(installed) == old_version; }))
        << "the previous version is not back";
    ASSERT_TRUE(soon([&] { return !guard_running(tmp.path()); })) << "the guard stayed";
    expect_put_back();
    EXPECT_FALSE(fs::exists(old_ran)) << "nothing asked for a start";
  }
}

TEST_F(UpdateGuard, ANewExecutableThatCannotStartGivesWayToThePreviousOne) {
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
    fs::remove(undone);
    collect(app_with_update(c.new_version, [&](const Fd& channel) {
      relaunching(channel);
      relaunch(installed, args);
    }));
    ASSERT_TRUE(soon([&] { return fs::exists(old_ran); })) << "the previous version was not started";
    EXPECT_EQ(contents(old_ran), installed.string() + "|zudodure://oauth/x y|second\n");
    expect_put_back();
  }
}

TEST_F(UpdateGuard, ANewExecutableThatStartedIsLeftAlone) {
  // The new version, once started, lets go of the previous one (as the application does with its window
  // open) and then ends by itself.
  const fs::path new_ran = tmp.path() / "new-ran";
  const std::string new_version =
      "#!/bin/sh\nrm -f '" + previous.string() + "'\necho \"$0|$1\" > '" + new_ran.string() + "'\n";
  const int status = collect(app_with_update(new_version, [&](const Fd& channel) {
    relaunching(channel);
    relaunch(installed, args);
  }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(contents(new_ran), installed.string() + "|zudodure://oauth/x y\n")
      << "the same process, replaced";
  ASSERT_TRUE(soon([&] { return !guard_running(tmp.path()); })) << "the guard stayed";
  EXPECT_FALSE(fs::exists(old_ran));
  EXPECT_FALSE(fs::exists(undone));
  EXPECT_EQ(contents(installed), new_version);
}

// An update whose guard cannot be started is not kept: the replaced executable goes back at once.
TEST_F(UpdateGuard, AnUnguardedInstallIsUndone) {
  install("#!/bin/sh\nexit 1\n");
  EXPECT_TRUE(updater::undo_install(installed));
  EXPECT_EQ(contents(installed), old_version);
  EXPECT_FALSE(fs::exists(previous));
  EXPECT_EQ(fs::status(installed).permissions(), fs::perms(0755));
  EXPECT_FALSE(updater::undo_install(installed)) << "nothing kept any more";
  EXPECT_EQ(contents(installed), old_version);
}

TEST_F(UpdateGuard, WithoutAnUpdateNothingGuardsTheRelaunch) {
  std::ofstream(installed, std::ios::binary) << "#!/bin/sh\nexit 1\n";
  fs::permissions(installed, fs::perms(0755));
  const pid_t app = ::fork();
  if (app == 0) relaunch(installed, {});
  const int status = collect(app);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_FALSE(guard_running(tmp.path()));
  EXPECT_EQ(contents(installed), "#!/bin/sh\nexit 1\n");
}

// The note of an undone update is read once, and only as a version.
TEST_F(UpdateGuard, TheUndoneNoteIsReadOnceAndOnlyAsAVersion) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> read;
  };
  const Case cases[] = {
      {"a version", "0.2.14", "0.2.14"},
      {"not a version", "rm -rf /", std::nullopt},
      {"empty", "", std::nullopt},
      {"far too long", std::string(4096, '1'), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(undone, std::ios::binary) << c.text;
    EXPECT_EQ(updater::take_undone_version(installed), c.read);
    EXPECT_FALSE(fs::exists(undone));
    EXPECT_EQ(updater::take_undone_version(installed), std::nullopt);
  }
  // A directory (or anything but a file) in its place is not read, and does not hang the start.
  fs::create_directory(undone);
  EXPECT_EQ(updater::take_undone_version(installed), std::nullopt);
}

}  // namespace
}  // namespace zd
