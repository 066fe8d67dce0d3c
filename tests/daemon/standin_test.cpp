// The stand-in daemon of the build, started and stopped the way the application does it.
#include <gtest/gtest.h>

#include "agent_dirs.h"
#include "commands.h"
#include "config_file.h"
#include "daemon_fixture.h"
#include "daemon_start.h"
#include "health_server.h"
#include "scoped_env.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

struct StandIn : ::testing::Test {
  const fs::path build = ZD_TEST_BINARY_DIR;
  test::TestApp t;
  AppHandle app = t.app;

  void SetUp() override {
    if (!fs::exists(build / "binaries" / "daemon" / "zudodure-daemon"))
      GTEST_SKIP() << "no stand-in daemon built";
    app.resource_dir = build;
    // The start watches the daemon until it answers or ends; long enough for a busy machine.
    app.start_watch = std::chrono::seconds(60);
  }
  // Gives the agent a port of its own: tests running at once would all find the default port free at the
  // probe, and all but one daemon would then fail to listen on it.
  void own_port(const std::string& id) {
    ASSERT_TRUE(create_agent_dirs(app, id).has_value());
    const fs::path dir = t.agent_dir(sanitize_id(id));
    ASSERT_TRUE(ensure_config(dir, t.data / "workspace").has_value());
    ASSERT_TRUE(set_configured_port(dir, test::free_port()).has_value());
  }
};

TEST_F(StandIn, StartedAnsweringItsHealthProbeAndKilled) {
  own_port("standin.1");
  test::StderrCapture err;
  auto started = start_agent_daemon(app, "standin.1");
  ASSERT_TRUE(started.has_value()) << started.error();
  // The start answered once the daemon answered: one probe finds it.
  const auto port =
      static_cast<std::uint16_t>(std::stoi(started->url.substr(std::string("ws://127.0.0.1:").size())));
  EXPECT_TRUE(wait_healthy(port, std::chrono::milliseconds(1))) << err.text();

  auto healthy = test::get_daemon_answer(app, "standin.1");
  ASSERT_TRUE(healthy.has_value()) << healthy.error() << "\n" << err.text();
  EXPECT_EQ(to_json(*healthy), to_json(*started));
  EXPECT_NE(err.text().find("[daemon:standin_1] "), std::string::npos);

  const int pid = *t.registered_pid("standin.1");
  ASSERT_TRUE(stop_agent_daemon(app, "standin.1"));
  const std::string text = err.wait_for("[daemon:standin_1] terminated:");
  EXPECT_NE(text.find("[daemon:standin_1] stopping (pid " + std::to_string(pid) + ")\n"), std::string::npos);
  EXPECT_NE(text.find("[daemon:standin_1] terminated: None\n"), std::string::npos) << text;
  EXPECT_FALSE(test::process_alive(pid));
}

// A daemon killed from outside (a crash, the user's kill) is started again by the next start, on its
// port, rather than answered as running.
TEST_F(StandIn, KilledFromOutsideThenStartedAgain) {
  own_port("standin.2");
  test::StderrCapture err;
  auto started = start_agent_daemon(app, "standin.2");
  ASSERT_TRUE(started.has_value()) << started.error();
  ASSERT_TRUE(test::get_daemon_answer(app, "standin.2").has_value()) << err.text();
  const int killed = *t.registered_pid("standin.2");
  ::kill(killed, SIGKILL);
  ASSERT_NE(
      err.wait_for("[daemon:standin_2] terminated: None\n").find("[daemon:standin_2] terminated: None\n"),
      std::string::npos);

  auto again = start_agent_daemon(app, "standin.2");
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(to_json(*again), to_json(*started));
  const int fresh = *t.registered_pid("standin.2");
  EXPECT_NE(fresh, killed);
  auto healthy = test::get_daemon_answer(app, "standin.2");
  ASSERT_TRUE(healthy.has_value()) << healthy.error() << "\n" << err.text();
  EXPECT_EQ(to_json(*healthy), to_json(*again));
  t.stop_quietly("standin.2");
  EXPECT_FALSE(test::process_alive(fresh));
}

// A daemon that cannot load a module ends as it starts: the start says so with Node's own reason.
TEST_F(StandIn, AModuleThatCannotBeLoadedIsAFailedStartWithNodesReason) {
  own_port("standin.3");
  test::ScopedEnv broken("NODE_OPTIONS", "--require=/nonexistent/zd-missing-module.cjs");
  test::StderrCapture err;
  auto started = start_agent_daemon(app, "standin.3");
  ASSERT_FALSE(started.has_value()) << "answered as running";
  EXPECT_TRUE(started.error().starts_with(
      "the agent's daemon stopped (exit code 1); the last lines of its error output:\n"))
      << started.error();
  EXPECT_NE(started.error().find("\nError: Cannot find module '/nonexistent/zd-missing-module.cjs'\n"),
            std::string::npos)
      << started.error();
  EXPECT_EQ(t.registered_count(), 0u);
}

}  // namespace
}  // namespace zd
