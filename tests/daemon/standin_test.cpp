// The stand-in daemon of the build, started and stopped the way the application does it.
#include <gtest/gtest.h>

#include "commands.h"
#include "daemon_fixture.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

TEST(StandIn, StartedAnsweringItsHealthProbeAndKilled) {
  const fs::path build = ZD_TEST_BINARY_DIR;
  if (!fs::exists(build / "binaries" / "daemon" / "zudodure-daemon"))
    GTEST_SKIP() << "no stand-in daemon built";
  test::TestApp t;
  AppHandle app = t.app;
  app.resource_dir = build;

  test::StderrCapture err;
  auto started = start_agent_daemon(app, "standin.1");
  ASSERT_TRUE(started.has_value()) << started.error();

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

}  // namespace
}  // namespace zd
