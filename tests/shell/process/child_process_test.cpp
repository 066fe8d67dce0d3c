// The child watch: a child's exit is collected and reported as soon as it ends, after the lines it wrote,
// even while a process it started keeps its output pipes open. No child outlives its handle or the
// application, nor do the processes it started, and a child inherits no descriptor beyond 0, 1 and 2 and
// no ignored or blocked signal.
#include "process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "process_state.h"
#include "signal_state.h"

namespace zd {
namespace {

using namespace std::chrono_literals;

struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ChildEvent> got;

  std::function<void(const ChildEvent&)> sink() {
    return [this](const ChildEvent& e) {
      std::lock_guard lock(mutex);
      got.push_back(e);
      changed.notify_all();
    };
  }
  bool wait_for(std::function<bool(const std::vector<ChildEvent>&)> done, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return done(got); });
  }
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

using test::leads_own_session;
using test::parent_pid;
using test::process_alive;
using test::process_name;

// Whether `done` holds within 5 s.
bool soon(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

bool ends_soon(int pid) {
  return soon([&] { return !process_alive(pid); });
}

// The first line as a number (a pid the script printed).
int first_number(Events& events, std::size_t index = 0) {
  EXPECT_TRUE(events.wait_for([&](const auto& got) { return got.size() > index; }, 5s));
  return std::stoi(events.texts().at(index));
}

// A process the child starts in a session of its own, ignoring the polite signals, as a tool server that
// daemonises does: out of reach of any signal to the child's group, and not the child's child once the
// child has gone. Prints its pid.
constexpr const char* kDaemonised = "setsid sh -c 'trap \"\" TERM HUP; exec sleep 100000' & echo $!";

TEST(ChildWatch, ReportsTheExitAtOnceAndEndsEverythingItStarted) {
  Events events;
  // One process stays with the child, holding its output; another leaves for a session of its own.
  auto child =
      shell(std::string("sleep 30 & echo $!; ") + kDaemonised + "; sleep 0.3; echo bye; exit 3", events);
  ASSERT_TRUE(child) << child.error();
  const int pid = child->pid();
  ASSERT_TRUE(events.wait_for(terminated, 2s)) << "the exit waited for the pipes";
  EXPECT_FALSE(process_alive(pid));
  auto texts = events.texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[2], "bye\n");
  EXPECT_EQ(texts[3], "terminated 3");
  EXPECT_TRUE(ends_soon(std::stoi(texts[0]))) << "a process it started outlived it";
  const int daemonised = std::stoi(texts[1]);
  EXPECT_TRUE(ends_soon(daemonised)) << "a process it started in a session of its own outlived it";
  if (process_alive(daemonised)) ::kill(daemonised, SIGKILL);
}

TEST(ChildWatch, AKillOrAReleasedHandleEndsTheChildAndWhatItStarted) {
  for (bool release : {false, true}) {
    Events events;
    auto child = shell(
        std::string("trap '' HUP TERM; sleep 30 & echo $!; ") + kDaemonised + "; while :; do sleep 1; done",
        events);
    ASSERT_TRUE(child);
    const int started = first_number(events);
    const int daemonised = first_number(events, 1);
    ASSERT_TRUE(soon([&] { return leads_own_session(daemonised); }));
    const int pid = child->pid();
    if (release)
      child = std::unexpected(std::string("released"));
    else
      child->kill();
    EXPECT_TRUE(ends_soon(pid)) << (release ? "release" : "kill");
    EXPECT_TRUE(ends_soon(started)) << (release ? "release" : "kill");
    EXPECT_TRUE(ends_soon(daemonised)) << (release ? "release" : "kill");
    ASSERT_TRUE(events.wait_for(terminated, 5s));
    if (process_alive(daemonised)) ::kill(daemonised, SIGKILL);
  }
}

// An "application": a forked test process that starts a child running `script` and waits to be killed.
struct ForkedApp {
  pid_t pid = -1;
  std::string first_line;  // the first line the child wrote
};

ForkedApp fork_app(const std::string& script) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t app = ::fork();
  if (app < 0) return {};
  if (app == 0) {
    ::close(report[0]);
    auto child =
        spawn_child({"/bin/sh", {"-c", script}, current_environment(), {}}, [&](const ChildEvent& e) {
          if (e.kind == ChildEvent::Kind::Stdout) (void)!::write(report[1], e.line.data(), e.line.size());
        });
    if (!child) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(report[1]);
  ForkedApp forked{app, {}};
  char c;
  while (::read(report[0], &c, 1) == 1 && c != '\n') forked.first_line.push_back(c);
  ::close(report[0]);
  return forked;
}

void kill_app(const ForkedApp& app) {
  ::kill(app.pid, SIGKILL);
  ::waitpid(app.pid, nullptr, 0);
}

// The application killed outright: the kernel closes its end of each supervisor's control channel, and
// the supervisor ends the child and everything it started, though the child itself watches nothing.
TEST(ChildWatch, AKilledApplicationLeavesNoChildNorWhatItStarted) {
  const ForkedApp app =
      fork_app(std::string("trap '' HUP TERM; sleep 30 & s=$!; ") +
               "setsid sh -c 'trap \"\" TERM HUP; exec sleep 100000' & echo $$ $s $!; exec sleep 30");
  ASSERT_GT(app.pid, 0);
  int child = 0, started = 0, daemonised = 0;
  ASSERT_EQ(std::sscanf(app.first_line.c_str(), "%d %d %d", &child, &started, &daemonised), 3)
      << app.first_line;
  ASSERT_TRUE(process_alive(child) && process_alive(started) && process_alive(daemonised));
  ASSERT_TRUE(soon([&] { return leads_own_session(daemonised); }));
  kill_app(app);
  EXPECT_TRUE(ends_soon(child)) << "the child outlived the application";
  EXPECT_TRUE(ends_soon(started)) << "what the child started outlived the application";
  EXPECT_TRUE(ends_soon(daemonised))
      << "what the child started in a session of its own outlived the application";
  if (process_alive(daemonised)) ::kill(daemonised, SIGKILL);
}

// A child that leaves the group it was started in (a session of its own) is out of reach of a signal to
// that group; it still ends with a kill, a released handle or the application.
TEST(ChildWatch, AChildThatLeftItsGroupStillEnds) {
  // Prints its pid, then becomes a session leader in place (setsid forks only a group leader) and waits,
  // reading nothing.
  const std::string leaves = "echo $$; exec setsid sleep 30";
  for (const std::string how : {"kill", "release", "application killed"}) {
    if (how == "application killed") {
      const ForkedApp app = fork_app(leaves);
      ASSERT_GT(app.pid, 0);
      const int pid = std::stoi(app.first_line);
      ASSERT_TRUE(soon([&] { return leads_own_session(pid); })) << how;
      kill_app(app);
      EXPECT_TRUE(ends_soon(pid)) << how;
      if (process_alive(pid)) ::kill(pid, SIGKILL);
      continue;
    }
    Events events;
    auto child = shell(leaves, events);
    ASSERT_TRUE(child);
    const int pid = child->pid();
    ASSERT_TRUE(soon([&] { return leads_own_session(pid); })) << how;
    if (how == "kill")
      child->kill();
    else
      child = std::unexpected(std::string("released"));
    EXPECT_TRUE(ends_soon(pid)) << how;
    if (process_alive(pid)) ::kill(pid, SIGKILL);
    ASSERT_TRUE(events.wait_for(terminated, 5s)) << how;
    EXPECT_EQ(events.texts().back(), "terminated none") << how;
  }
}

// The supervisor of a running child: its parent, or -1.
int supervisor_of(int child) {
  const auto parent = parent_pid(child);
  return parent && process_name(*parent) == "zd-supervise" ? *parent : -1;
}

// A supervisor killed from outside frees nothing of its child's: neither the child, nor what it started,
// nor what left for a session of its own ignoring the polite signals outlive the stop or the application.
TEST(Supervision, AKilledSupervisorLeavesNothingOfTheChildBehind) {
  // Prints the child's pid, a process it started, and one it started in a session of its own.
  const std::string script =
      std::string("trap '' HUP TERM; sleep 30 & s=$!; ") +
      "setsid sh -c 'trap \"\" TERM HUP; exec sleep 100000' & echo $$ $s $!; exec sleep 30";
  for (const std::string then : {"stop", "application killed"}) {
    Events events;
    std::expected<ChildProcess, std::string> child = std::unexpected(std::string("not started"));
    ForkedApp app;
    std::string first_line;
    if (then == "stop") {
      child = shell(script, events);
      ASSERT_TRUE(child) << child.error();
      ASSERT_TRUE(events.wait_for([](const auto& got) { return !got.empty(); }, 5s));
      first_line = events.texts().front();
    } else {
      app = fork_app(script);
      ASSERT_GT(app.pid, 0);
      first_line = app.first_line;
    }
    int pid = 0, started = 0, daemonised = 0;
    ASSERT_EQ(std::sscanf(first_line.c_str(), "%d %d %d", &pid, &started, &daemonised), 3) << first_line;
    ASSERT_TRUE(soon([&] { return leads_own_session(daemonised); })) << then;
    const int supervisor = supervisor_of(pid);
    ASSERT_GT(supervisor, 0) << then;
    ::kill(supervisor, SIGKILL);
    if (then == "stop") {
      ASSERT_TRUE(events.wait_for(terminated, 5s)) << "the child's end was not reported";
      EXPECT_EQ(events.texts().back(), "terminated none");
      child->kill();
    } else {
      kill_app(app);
    }
    for (int p : {pid, started, daemonised}) {
      EXPECT_TRUE(ends_soon(p)) << then << ": process " << p << " outlived its killed supervisor";
      if (process_alive(p)) ::kill(p, SIGKILL);
    }
  }
}

// The supervisors killed from outside: the children they started still end at their stop, and the next
// child gets new supervisors.
TEST(Supervision, KilledSupervisorsAreStartedAgainAndTheirChildrenStillEnd) {
  Events first_events;
  auto first = shell("echo ready; read _", first_events);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first_events.wait_for([](const auto& got) { return !got.empty(); }, 5s));
  const auto supervisors = parent_pid(supervisor_of(first->pid()));
  ASSERT_TRUE(supervisors && process_name(*supervisors) == "zd-supervisors");
  ::kill(*supervisors, SIGKILL);
  ASSERT_TRUE(ends_soon(*supervisors));

  Events second_events;
  auto second = shell("echo again", second_events);
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(second_events.wait_for(terminated, 5s));
  EXPECT_EQ(second_events.texts(), (std::vector<std::string>{"again\n", "terminated 0"}));

  EXPECT_FALSE(first->exited());
  const int pid = first->pid();
  first->kill();
  EXPECT_TRUE(ends_soon(pid));
  ASSERT_TRUE(first_events.wait_for(terminated, 5s));
}

TEST(ChildWatch, TheChildInheritsOnlyTheStandardDescriptors) {
  // A descriptor this process opened without close-on-exec, as some libraries do.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 3);
  Events events;
  auto child =
      shell("n=3; while [ $n -lt 1024 ]; do [ -e /proc/self/fd/$n ] && echo $n; n=$((n+1)); done; echo end",
            events);
  ::close(leaky);
  ASSERT_TRUE(child);
  ASSERT_TRUE(events.wait_for(terminated, 5s));
  EXPECT_EQ(events.texts(), (std::vector<std::string>{"end\n", "terminated 0"}));
}

TEST(ChildWatch, TheChildAndItsSupervisorStartWithDefaultSignals) {
  test::IgnoredAndBlockedSignals app;
  Events events;
  auto child = shell("echo ready; read _", events);
  ASSERT_TRUE(child);
  ASSERT_TRUE(events.wait_for([](const auto& got) { return !got.empty(); }, 5s));
  EXPECT_EQ(test::signal_state(child->pid()), test::kDefaultSignals);
  // The supervisor leads the child's process group. It ignores SIGPIPE by its own choice (it reports to an
  // application that may be gone), and nothing the application ignores or blocks. Outside its wait it
  // blocks the signals it handles in the wait (relaying the line just read, say): its state is read once it
  // waits again.
  const std::string expected = std::string(test::kDefaultSignals) + " 13";
  std::string supervisor;
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    supervisor = test::signal_state(::getpgid(child->pid()));
    if (supervisor == expected) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(supervisor, expected) << "the supervisor";
  // The watch thread reports to `events`: it must be done before they go.
  child->kill();
  ASSERT_TRUE(events.wait_for(terminated, 5s));
}

TEST(ChildWatch, AnOverlongLineArrivesInMarkedPieces) {
  Events events;
  auto child = shell("head -c 150000 /dev/zero | tr '\\0' x; echo; echo next", events);
  ASSERT_TRUE(child);
  ASSERT_TRUE(events.wait_for(terminated, 10s));
  std::lock_guard lock(events.mutex);
  ASSERT_EQ(events.got.size(), 5u);
  std::string joined;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events.got[i].continues, i < 2) << i;
    EXPECT_LE(events.got[i].line.size(), kMaxLineBytes) << i;
    joined += events.got[i].line;
  }
  EXPECT_EQ(joined, std::string(150000, 'x') + "\n");
  EXPECT_EQ(events.got[3].line, "next\n");
}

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

TEST(ChildWatch, AKilledChildIsReportedWithoutAnExitCode) {
  Events events;
  auto child = shell("echo ready; read line", events);
  ASSERT_TRUE(child);
  ASSERT_TRUE(events.wait_for([](const auto& got) { return !got.empty(); }, 5s));
  EXPECT_FALSE(child->exited());
  child->kill();
  ASSERT_TRUE(events.wait_for(terminated, 5s));
  EXPECT_EQ(events.texts().back(), "terminated none");
  child->kill();  // the exit is collected: nothing is signalled again
}

// The watch thread may be held up (its handler writing to a full standard error): a child that has ended
// counts as ended before its end is reported.
TEST(ChildWatch, AnEndedChildCountsAsEndedBeforeItsEndIsReported) {
  std::mutex held;
  std::unique_lock hold(held);
  Events events;
  auto sink = events.sink();
  auto child = spawn_child({"/bin/sh", {"-c", "echo ended; exit 0"}, current_environment(), {}},
                           [&](const ChildEvent& e) {
                             std::lock_guard wait(held);
                             sink(e);
                           });
  ASSERT_TRUE(child);
  const int pid = child->pid();
  ASSERT_TRUE(soon([&] { return !process_alive(pid); }));
  EXPECT_TRUE(child->exited());
  EXPECT_TRUE(events.texts().empty()) << "the watch thread was not held up";
  hold.unlock();
  ASSERT_TRUE(events.wait_for(terminated, 5s));
  EXPECT_EQ(events.texts(), (std::vector<std::string>{"ended\n", "terminated 0"}));
  EXPECT_TRUE(child->exited());
}

// A program that cannot be started is the spawn's failure, with the system's text, and leaves nothing
// behind; so is a working directory that is not there.
TEST(ChildWatch, AProgramThatCannotStartIsTheSpawnsFailure) {
  Events events;
  auto missing = spawn_child({"/nonexistent/program", {}, current_environment(), {}}, events.sink());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  auto nowhere = spawn_child({"/bin/true", {}, current_environment(), "/nonexistent/dir"}, events.sink());
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error(), "No such file or directory");
  EXPECT_TRUE(events.texts().empty());
}

}  // namespace
}  // namespace zd
