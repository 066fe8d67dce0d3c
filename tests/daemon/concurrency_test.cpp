#include <gtest/gtest.h>

#include <future>
#include <random>
#include <set>

#include "commands.h"
#include "daemon_fixture.h"
#include "daemon_start.h"

namespace zd {
namespace {

// Many starts, stops, gets and headless switches over a few agents from several threads at once.
TEST(Concurrency, ManyCallsOverSeveralAgentsLeaveOneProcessPerRegisteredAgent) {
  test::TestApp t;
  t.install_daemon();
  const std::vector<std::string> agents = {"c-1", "c-2", "c.3", "c 4"};
  test::StderrCapture quiet;

  std::vector<std::future<void>> runs;
  for (unsigned thread = 0; thread < 8; ++thread) {
    runs.push_back(std::async(std::launch::async, [&, thread] {
      std::mt19937 rng(thread);
      for (int i = 0; i < 30; ++i) {
        const std::string& id = agents[rng() % agents.size()];
        switch (rng() % 4) {
          case 0: {
            // A stop of the same agent from another thread may come during the start.
            auto started = start_agent_daemon(t.app, id);
            if (!started) {
              EXPECT_EQ(started.error(), kStoppedWhileStarting);
            }
            break;
          }
          case 1:
            EXPECT_TRUE(stop_agent_daemon(t.app, id).has_value());
            break;
          case 2: {
            auto got = test::get_daemon_answer(t.app, id, std::chrono::milliseconds(0));
            if (!got) {
              EXPECT_TRUE(got.error() == kNotRunning || got.error() == kNotHealthy) << got.error();
            }
            break;
          }
          case 3: {
            auto switched = set_browser_headless(t.app, id, rng() % 2 == 0);
            // Before an agent's first start there is no configuration to record the choice in; a stop
            // may come during its restart.
            if (!switched) {
              EXPECT_TRUE(switched.error() == "No such file or directory" ||
                          switched.error() == kStoppedWhileStarting)
                  << switched.error();
            }
            break;
          }
        }
      }
    }));
  }
  for (auto& run : runs)
    ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlock";

  // A pid is checked against the daemon's command line too: on a busy machine a killed daemon's pid can
  // belong to another process a moment later.
  const std::string daemon_path = t.daemon_path().string();
  auto daemon_alive = [&](int pid) {
    if (!test::process_alive(pid)) return false;
    const std::string cmdline = test::read_file("/proc/" + std::to_string(pid) + "/cmdline");
    return cmdline.find(daemon_path) != std::string::npos;
  };
  // Every registered agent has its one live daemon; every other daemon ever started is gone.
  std::set<int> registered;
  for (const auto& id : agents)
    if (auto pid = t.registered_pid(id)) {
      // A start answers once the daemon's program is being loaded; its command line shows a moment later.
      EXPECT_TRUE(test::wait_until([&] { return daemon_alive(*pid); })) << id;
      registered.insert(*pid);
    }
  auto started_pids = [&] {
    std::set<int> all;
    for (const auto& id : agents)
      for (const auto& line : test::lines_of(test::read_file(t.agent_dir(sanitize_id(id)) / "logs" / "pids")))
        all.insert(std::stoi(line));
    return all;
  };
  EXPECT_TRUE(test::wait_until([&] {
    for (int pid : started_pids())
      if (!registered.contains(pid) && daemon_alive(pid)) return false;
    return true;
  })) << "a daemon outlived its registry entry";

  stop_all(t.app.daemons);
  EXPECT_EQ(t.registered_count(), 0u);
  EXPECT_TRUE(test::wait_until([&] {
    for (int pid : started_pids())
      if (daemon_alive(pid)) return false;
    return true;
  })) << "a daemon outlived stop_all";
}

}  // namespace
}  // namespace zd
