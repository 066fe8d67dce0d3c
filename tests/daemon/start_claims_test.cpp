// A start holds the registry lock only to look up, claim the agent's directory and register: its file
// work and spawn run without it. An agent whose persona file is a FIFO blocks its start inside that file
// work (the persona upgrade reads it) until the test writes it, so the test can act while the start is
// under way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <regex>

#include "commands.h"
#include "daemon_fixture.h"
#include "daemon_start.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ClaimTest : ::testing::Test {
  test::TestApp t;
  std::string persona;

  void SetUp() override { t.install_daemon(); }

  fs::path persona_of(const std::string& id) { return t.agent_dir(sanitize_id(id)) / "config" / "SOUL.md"; }
  // Starts and stops the agent once, so it has its files, then keeps the persona's text.
  void prepare(const std::string& id) {
    ASSERT_TRUE(start_agent(t.app, id).has_value());
    t.stop_quietly(id);
    persona = test::read_file(persona_of(id));
  }
  // The next start of the agent waits in its persona upgrade until release().
  void hold(const std::string& id) {
    fs::remove(persona_of(id));
    ASSERT_EQ(::mkfifo(persona_of(id).c_str(), 0600), 0);
  }
  // Later reads find the plain file again; the waiting one gets the same text through the FIFO.
  void release(const std::string& id) {
    int fd = ::open(persona_of(id).c_str(), O_WRONLY);  // the start is already waiting to read
    ASSERT_GE(fd, 0);
    fs::remove(persona_of(id));
    test::write_file(persona_of(id), persona);
    ASSERT_EQ(::write(fd, persona.data(), persona.size()), static_cast<ssize_t>(persona.size()));
    ::close(fd);
  }
  bool claimed(const std::string& id) {
    std::lock_guard lock(t.manager.mutex);
    return t.manager.claims.contains(sanitize_id(id));
  }
  // The pids the recording daemons of the agent wrote.
  // Prepares the agent, holds its persona and starts it: the start waits in its file work.
  std::future<std::expected<LocalDaemonInfo, std::string>> held_start(const std::string& id) {
    prepare(id);
    hold(id);
    auto start = std::async(std::launch::async, [this, id] { return start_agent(t.app, id); });
    EXPECT_TRUE(test::wait_until([&] { return claimed(id); }));
    return start;
  }
  std::vector<std::string> pids(const std::string& id) {
    return test::lines_of(test::read_file(t.agent_dir(sanitize_id(id)) / "logs" / "pids"));
  }
};

TEST_F(ClaimTest, OtherAgentsStopsAndQueriesGoOnWhileAStartIsUnderWay) {
  test::StderrCapture err;
  auto slow = held_start("slow");

  // None of these waits for the slow start.
  auto other = std::async(std::launch::async, [&] { return start_agent(t.app, "other"); });
  ASSERT_EQ(other.wait_for(10s), std::future_status::ready) << "a start of another agent waited";
  ASSERT_TRUE(other.get().has_value());
  EXPECT_EQ(test::get_daemon_answer(t.app, "nobody", 0ms).error(), kNotRunning);
  auto stopped = std::async(std::launch::async, [&] { stop_agent(t.app.daemons, "other"); });
  ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready) << "a stop waited";
  EXPECT_EQ(slow.wait_for(200ms), std::future_status::timeout);

  release("slow");
  ASSERT_EQ(slow.wait_for(10s), std::future_status::ready);
  auto info = slow.get();
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_TRUE(t.registered_pid("slow").has_value());
  t.stop_quietly("slow");
}

TEST_F(ClaimTest, AStopDuringTheStartStopsTheNewDaemonAndTheStartSaysSo) {
  test::StderrCapture err;
  auto slow = held_start("slow");

  stop_agent(t.app.daemons, "Slow");  // another agent: no effect on this start
  stop_agent(t.app.daemons, "slow");
  EXPECT_EQ(slow.wait_for(200ms), std::future_status::timeout) << "the stop did not wait";
  release("slow");
  ASSERT_EQ(slow.wait_for(10s), std::future_status::ready);
  auto answer = slow.get();
  ASSERT_FALSE(answer.has_value()) << "answered running for a daemon it stopped";
  EXPECT_EQ(answer.error(), kStoppedWhileStarting);

  EXPECT_FALSE(t.registered_pid("slow").has_value());
  const std::string text = err.wait_for("] terminated: None\n", 5s);
  std::smatch stopping;
  ASSERT_TRUE(std::regex_search(text, stopping, std::regex(R"(\[daemon:slow\] stopping \(pid (\d+)\)\n)")))
      << text;
  EXPECT_TRUE(test::wait_until([&] { return !test::process_alive(std::stoi(stopping[1].str())); }));
}

TEST_F(ClaimTest, StopAllDuringAStartStopsItsDaemonToo) {
  test::StderrCapture err;
  auto slow = held_start("slow");
  stop_all(t.app.daemons);
  release("slow");
  ASSERT_EQ(slow.wait_for(10s), std::future_status::ready);
  auto answer = slow.get();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), kStoppedWhileStarting);
  EXPECT_EQ(t.registered_count(), 0u);
}

TEST_F(ClaimTest, ASecondStartAndAQueryOfTheSameAgentWaitForTheFirstStart) {
  test::StderrCapture err;
  auto first = held_start("slow");
  // Nothing is spawned yet; the preparing daemon may have been stopped before it wrote its pid.
  const std::size_t before = pids("slow").size();
  auto second = std::async(std::launch::async, [&] { return start_agent(t.app, "slow"); });
  auto query = std::async(std::launch::async, [&] { return test::get_daemon_answer(t.app, "slow", 0ms); });
  EXPECT_EQ(second.wait_for(200ms), std::future_status::timeout);
  EXPECT_EQ(query.wait_for(0ms), std::future_status::timeout);

  release("slow");
  auto a = first.get(), b = second.get();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->url, b->url);
  EXPECT_EQ(a->token, b->token);
  // Registered by then: the query probes the daemon instead of answering "not running".
  EXPECT_EQ(query.get().error(), kNotHealthy);
  EXPECT_TRUE(test::wait_until([&] { return pids("slow").size() == before + 1; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(pids("slow").size(), before + 1) << "one new process";
  t.stop_quietly("slow");
}

TEST_F(ClaimTest, TheHeadlessSwitchWaitsForAStartInTheSameDirectory) {
  test::StderrCapture err;
  auto start = held_start("s.low");
  // Its configuration write waits for the start, then restarts the daemon.
  auto headless = std::async(std::launch::async, [&] { return set_browser_headless(t.app, "s.low", true); });
  EXPECT_EQ(headless.wait_for(200ms), std::future_status::timeout) << "wrote the file during the start";
  release("s.low");
  ASSERT_TRUE(start.get().has_value());
  ASSERT_EQ(headless.wait_for(10s), std::future_status::ready);
  auto switched = headless.get();
  ASSERT_TRUE(switched.has_value()) << switched.error();
  EXPECT_EQ(t.config_json("s_low")["daemon"]["browser_headless"], true);
  EXPECT_TRUE(t.registered_pid("s.low").has_value());
  t.stop_quietly("s.low");
}

// Another id of the same directory waits for the start under way, then finds the directory in use.
TEST_F(ClaimTest, AStartOrRemovalOfAnotherIdOfTheDirectoryWaitsThenIsRefused) {
  test::StderrCapture err;
  auto start = held_start("s.low");
  auto other = std::async(std::launch::async, [&] { return start_agent(t.app, "s_low"); });
  auto removal = std::async(std::launch::async, [&] { return remove_agent_data(t.app, "s_low"); });
  EXPECT_EQ(removal.wait_for(200ms), std::future_status::timeout) << "deleted the directory during the start";
  release("s.low");
  ASSERT_TRUE(start.get().has_value());
  const std::string refused = "the agent directory \"s_low\" is in use by the running agent \"s.low\"";
  EXPECT_EQ(other.get().error(), refused);
  EXPECT_EQ(removal.get().error(), refused);
  EXPECT_TRUE(fs::exists(t.config_of("s_low")));
  t.stop_quietly("s.low");
}

}  // namespace
}  // namespace zd
