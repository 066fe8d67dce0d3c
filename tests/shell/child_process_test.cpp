// The child watch: a child's exit is collected and reported as soon as it ends, after the lines it wrote,
// even while a process it started keeps its output pipes open.
#include "child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace zd {
namespace {

using namespace std::chrono_literals;

// Events are gathered under the mutex from whichever thread reports them. The condition variable
// lets a test wait for a predicate up to a time limit instead of sleeping a fixed time.
struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ChildEvent> got;

  // The callback captures this, so each test declares events before child; the child is then
  // destroyed first.
  std::function<void(const ChildEvent&)> sink() {
    return [this](const ChildEvent& e) {
      std::lock_guard lock(mutex);
      got.push_back(e);
      changed.notify_all();
    };
  }
  // Returns false on timeout; the predicate runs under the lock on every wake-up.
  bool wait_for(std::function<bool(const std::vector<ChildEvent>&)> done, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return done(got); });
  }
  // A termination without an exit code, as after a kill, renders as "terminated none".
  std::vector<std::string> texts() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& e : got)
      out.push_back(e.kind == ChildEvent::Kind::Terminated
                        ? "terminated " + (e.exit_code ? std::to_string(*e.exit_code) : std::string("none"))
                        : e.line);
    return out;
  }
};

bool terminated(const std::vector<ChildEvent>& events) {
  for (const auto& e : events)
    if (e.kind == ChildEvent::Kind::Terminated) return true;
  return false;
}

std::expected<ChildProcess, std::string> shell(const std::string& script, Events& events) {
  return spawn_child({"/bin/sh", {"-c", script}, current_environment(), {}}, events.sink());
}

// The background subshell inherits the output pipe and prints its pid first through $!. The 900 ms
// limit is under its one-second sleep, so the exit must be reported while the pipe is still held
// open.
TEST(ChildWatch, ReportsTheExitWhileAnotherProcessHoldsTheOutput) {
  Events events;
  auto child = shell("(sleep 1; echo late; sleep 30) & echo $!; echo bye; exit 3", events);
  ASSERT_TRUE(child) << child.error();
  const int pid = child->pid();
  ASSERT_TRUE(events.wait_for(terminated, 900ms)) << "the exit waited for the pipes";
  // The /proc entry is gone only once the child has been waited for.
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << "collected, not a zombie";
  auto texts = events.texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1], "bye\n");
  EXPECT_EQ(texts[2], "terminated 3");

  // What the remaining process writes still comes, after the termination.
  ASSERT_TRUE(events.wait_for([](const auto& got) { return got.size() == 4; }, 5s));
  // The killed subshell's pid comes from the first line; stoi stops at the newline.
  EXPECT_EQ(events.texts()[3], "late\n");
  ::kill(std::stoi(texts[0]), SIGKILL);
}

// The final "tail" has no newline, yet it is delivered as its own line ahead of the termination.
TEST(ChildWatch, LinesWrittenBeforeTheExitComeFirst) {
  Events events;
  auto child =
      shell("i=0; while [ $i -lt 200 ]; do echo line$i; i=$((i+1)); done; printf tail; exit 0", events);
  ASSERT_TRUE(child);
  ASSERT_TRUE(events.wait_for(terminated, 5s));
  auto texts = events.texts();
  ASSERT_EQ(texts.size(), 202u);
  EXPECT_EQ(texts[199], "line199\n");
  EXPECT_EQ(texts[200], "tail");
  EXPECT_EQ(texts[201], "terminated 0");
}

// read blocks on stdin, so the child lives until killed. Waiting for "ready" first makes sure the
// kill hits a running shell.
TEST(ChildWatch, AKilledChildIsReportedWithoutAnExitCode) {
  Events events;
  auto child = shell("echo ready; read line", events);
  ASSERT_TRUE(child);
  ASSERT_TRUE(events.wait_for([](const auto& got) { return !got.empty(); }, 5s));
  child->kill();
  ASSERT_TRUE(events.wait_for(terminated, 5s));
  EXPECT_EQ(events.texts().back(), "terminated none");
  child->kill();  // the exit is collected: nothing is signalled again
}

}  // namespace
}  // namespace zd
