#include "registry.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>

#include "daemon_fixture.h"

namespace zd {
namespace {

using test::StderrCapture;

TEST(SanitizeId, KeepsAsciiLettersDigitsAndHyphensOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc-XYZ-0189", "abc-XYZ-0189"},
      {"a.b/c d", "a_b_c_d"},
      {"a_b", "a_b"},
      {"caf\xC3\xA9", "caf_"},             // one accented letter, one underscore
      {"\xE6\x97\xA5\xE6\x9C\xAC", "__"},  // two characters of three bytes each
      {"x\xF0\x9F\x98\x80y", "x_y"},       // a four-byte character
      {"\xff\xfe", "__"},                  // stray bytes are replaced one for one
      {"\xC3"
       "A\xE2\x82"
       "b",
       "_A__b"},  // a cut-off character never swallows the next one
      {"..", "__"},
      {"", ""},
  };
  for (const auto& [id, sanitized] : cases) EXPECT_EQ(sanitize_id(id), sanitized) << id;
  EXPECT_EQ(sanitize_id("agent.1"), sanitize_id("agent_1"));
}

TEST(LocalDaemonInfoJson, KeysInFixedOrder) {
  EXPECT_EQ(to_json({"ws://127.0.0.1:8765/ws", "t-1", true}),
            R"({"url":"ws://127.0.0.1:8765/ws","token":"t-1","running":true})");
  EXPECT_EQ(to_json({"", "q\"\\\n", false}), R"({"url":"","token":"q\"\\\n","running":false})");
}

// A registry filled by hand with real child processes that wait on their standard input.
struct RegistryTest : ::testing::Test {
  test::TestApp t;

  struct Spawned {
    int pid = 0;
    std::shared_ptr<std::atomic<bool>> terminated = std::make_shared<std::atomic<bool>>(false);
  };

  Spawned add(const std::string& id, const std::string& script = "read line") {
    Spawned s;
    auto child = spawn_child({"/bin/sh", {"-c", script}, current_environment(), {}},
                             [done = s.terminated](const ChildEvent& e) {
                               if (e.kind == ChildEvent::Kind::Terminated) *done = true;
                             });
    EXPECT_TRUE(child.has_value());
    s.pid = child->pid();
    std::lock_guard lock(t.manager.mutex);
    t.manager.daemons.insert_or_assign(id,
                                       RegisteredDaemon{"ws://127.0.0.1:1/ws", "tok", std::move(*child), 1});
    return s;
  }
  static std::string stopping(const std::string& sanitized, int pid) {
    return "[daemon:" + sanitized + "] stopping (pid " + std::to_string(pid) + ")\n";
  }
};

TEST_F(RegistryTest, StopAgentMatchesTheExactKeyOnly) {
  auto a = add("Agent.A");
  {
    StderrCapture err;
    stop_agent(t.app.daemons, "unknown");
    stop_agent(t.app.daemons, "agent.A");
    stop_agent(t.app.daemons, "Agent_A");
    EXPECT_EQ(err.text(), "");
  }
  EXPECT_EQ(t.registered_count(), 1u);
  EXPECT_TRUE(test::process_alive(a.pid));

  StderrCapture err;
  stop_agent(t.app.daemons, "Agent.A");
  EXPECT_EQ(err.text(), stopping("Agent_A", a.pid));
  EXPECT_EQ(t.registered_count(), 0u);
  EXPECT_TRUE(test::wait_until([&] { return a.terminated->load(); }));
  EXPECT_FALSE(test::process_alive(a.pid));
}

TEST_F(RegistryTest, EntriesWithoutAHandleAreDroppedSilently) {
  {
    std::lock_guard lock(t.manager.mutex);
    t.manager.daemons["x"] = RegisteredDaemon{"u", "t", std::nullopt, 1};
    t.manager.daemons["y"] = RegisteredDaemon{"u", "t", std::nullopt, 1};
  }
  StderrCapture err;
  stop_agent(t.app.daemons, "x");
  EXPECT_EQ(t.registered_count(), 1u);
  stop_all(t.app.daemons);
  EXPECT_EQ(t.registered_count(), 0u);
  EXPECT_EQ(err.text(), "");
}

TEST_F(RegistryTest, StopAllKillsEveryDaemonOnceAndEmptiesTheRegistry) {
  std::vector<std::pair<std::string, Spawned>> spawned;
  for (const char* id : {"one", "two.2", "three 3", "four"}) spawned.emplace_back(id, add(id));
  StderrCapture err;
  stop_all(t.app.daemons);
  EXPECT_EQ(t.registered_count(), 0u);
  const std::string text = err.text();
  EXPECT_EQ(test::lines_of(text).size(), spawned.size());
  for (const auto& [id, s] : spawned) {
    EXPECT_EQ(test::count(text, stopping(sanitize_id(id), s.pid)), 1u) << text;
    EXPECT_TRUE(test::wait_until([&] { return s.terminated->load(); })) << id;
    EXPECT_FALSE(test::process_alive(s.pid)) << id;
  }
  // The second call at exit finds nothing.
  stop_all(t.app.daemons);
  EXPECT_EQ(err.text(), text);
}

// A daemon that leaves the process group it was started in (a session of its own) is out of reach of a
// signal to that group; a stop still ends it.
TEST_F(RegistryTest, StopsReachADaemonThatLeftItsGroup) {
  const std::vector<std::pair<std::string, std::function<void()>>> stops = {
      {"stop_agent", [&] { stop_agent(t.app.daemons, "solo"); }},
      {"stop_all", [&] { stop_all(t.app.daemons); }},
  };
  for (const auto& [name, stop] : stops) {
    // setsid turns the shell into a session leader in place; it then waits without reading its input.
    auto solo = add("solo", "exec setsid sleep 30");
    ASSERT_TRUE(test::wait_until([&] { return test::leads_own_session(solo.pid); })) << name;
    StderrCapture err;
    stop();
    EXPECT_EQ(err.text(), stopping("solo", solo.pid)) << name;
    EXPECT_TRUE(test::wait_until([&] { return !test::process_alive(solo.pid); })) << name;
    if (test::process_alive(solo.pid)) ::kill(solo.pid, SIGKILL);
    EXPECT_TRUE(test::wait_until([&] { return solo.terminated->load(); })) << name;
  }
}

// Places the next process at `pid` through the kernel's last-pid knob; false when that cannot be done.
bool next_pid_is(int pid) {
  std::ofstream knob("/proc/sys/kernel/ns_last_pid");
  if (!knob) return false;
  knob << (pid - 1);
  knob.close();
  return knob.good();
}

TEST_F(RegistryTest, AnExitedDaemonIsRemovedAndLoggedButNeverSignalled) {
  auto gone = add("gone", "exit 0");
  ASSERT_TRUE(test::wait_until([&] { return gone.terminated->load(); }));

  // Put an unrelated process at the reaped pid, so that a stray kill would hit it. A child comes second,
  // after its watcher.
  std::optional<ChildProcess> bystander;
  for (int attempt = 0; attempt < 50 && !bystander; ++attempt) {
    if (!next_pid_is(gone.pid - 1)) break;
    auto child =
        spawn_child({"/bin/sh", {"-c", "read line"}, current_environment(), {}}, [](const ChildEvent&) {});
    ASSERT_TRUE(child.has_value());
    if (child->pid() == gone.pid)
      bystander = std::move(*child);
    else
      child->kill();
  }

  StderrCapture err;
  stop_agent(t.app.daemons, "gone");
  EXPECT_EQ(err.text(), stopping("gone", gone.pid));
  EXPECT_EQ(t.registered_count(), 0u);
  if (!bystander) GTEST_SKIP() << "could not place a process at the reaped pid";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(test::process_alive(bystander->pid()));
  bystander->kill();
}

}  // namespace
}  // namespace zd
