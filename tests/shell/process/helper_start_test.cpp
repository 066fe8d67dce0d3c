// Helpers start from the application's own executable, not from memory: children and the relaunch guard
// start where the kernel refuses to run in-memory files (vm.memfd_noexec = 2, as hardened systems set it).
// The setting belongs to a PID namespace, so the test runs itself again in a user and PID namespace of
// its own where it is set.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "process/child_process.h"
#include "whole_file.h"

namespace zd {
namespace {

using namespace std::chrono_literals;

constexpr const char* kInside = "ZD_TEST_INSIDE_MEMFD_NOEXEC";
constexpr const char* kKnob = "/proc/sys/vm/memfd_noexec";

// What a child wrote and how it ended, as one text.
std::string run_child(const std::string& script) {
  std::mutex mutex;
  std::condition_variable changed;
  std::string seen;
  bool ended = false;
  auto child = spawn_child({"/bin/sh", {"-c", script}, current_environment(), {}}, [&](const ChildEvent& e) {
    std::lock_guard lock(mutex);
    if (e.kind == ChildEvent::Kind::Terminated)
      ended = true, seen += "exit " + (e.exit_code ? std::to_string(*e.exit_code) : std::string("none"));
    else
      seen += e.line;
    changed.notify_all();
  });
  if (!child) return "spawn failed: " + child.error();
  std::unique_lock lock(mutex);
  if (!changed.wait_for(lock, 20s, [&] { return ended; })) return seen + "(no end)";
  return seen;
}

TEST(HelperStart, ChildrenStartWhereInMemoryProgramsAreRefused) {
  if (std::getenv(kInside) != nullptr) {
    // Inside: the kernel refuses executable in-memory files here, as it does on a hardened system.
    ASSERT_EQ(read_whole_file(kKnob).value_or("?"), "2\n");
    const int exec_memfd = ::memfd_create("probe", MFD_CLOEXEC | 0x10 /* MFD_EXEC */);
    EXPECT_TRUE(exec_memfd < 0 && errno == EACCES) << "in-memory programs are not refused";
    if (exec_memfd >= 0) ::close(exec_memfd);
    EXPECT_EQ(run_child("echo started"), "started\nexit 0");
    return;
  }
  if (!std::filesystem::exists(kKnob))
    GTEST_SKIP() << "this kernel has no vm.memfd_noexec (Linux 6.3 and later)";
  const std::string in_namespace = "unshare --user --map-root-user --pid --fork --mount-proc sh -c ";
  // NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread
  if (std::system((in_namespace + "'echo 2 > " + kKnob + "' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "no user and PID namespace with its own vm.memfd_noexec can be made here";
  // This test again inside, and the relaunch's, whose guard is a helper too.
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  const int status =
      std::system((in_namespace + "'echo 2 > " + kKnob + " && env " + kInside +
                   "=1 \"$0\" --gtest_filter=HelperStart.*:UpdateGuard.*' '" + self.string() + "'")
                      .c_str());
  // NOLINTEND(concurrency-mt-unsafe)
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "helpers did not start with vm.memfd_noexec = 2 (the output above)";
}

}  // namespace
}  // namespace zd
