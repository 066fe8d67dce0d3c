/*
 * Checks on_invoke, which takes a named call from the main window's page and either claims it or
 * leaves it to the bridge. DispatchTest builds an Invocation with the window label and origin,
 * plus a responder from test::Answers. on_invoke returns whether the name is one of its commands,
 * and the answer arrives later through the responder as an ok flag and JSON text, which call()
 * waits for. The tests cover unknown names, the worker for detect_node, the answers of the agent
 * commands, and argument errors.
 */
#include "dispatch.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "answers.h"
#include "daemon_fixture.h"
#include "node_runtime.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::Answers;

struct DispatchTest : ::testing::Test {
  test::TestApp t;

  // Sends one call; answers whether it was handled.
  bool invoke(const std::string& name, json args, Answers& answers) {
    // The source is the main window at the app's own origin, which is what the commands are called
    // from.
    Invocation call{
        name, std::move(args), {"main", "zudodure-app://localhost/index.html"}, answers.responder()};
    return on_invoke(t.app, call);
  }
  std::pair<bool, std::string> call(const std::string& name, json args) {
    Answers answers;
    // call() insists the name was handled before waiting, so an unknown command fails here.
    EXPECT_TRUE(invoke(name, std::move(args), answers)) << name;
    return answers.wait();
  }
};

// Any other name (the case or a space apart, or a service's call) is left to the bridge's not-found answer.
TEST_F(DispatchTest, OtherNamesAreLeftUntouched) {
  for (const char* name : {"Detect_node", "detect_node ", "", "plugin:updater|check"}) {
    Answers answers;
    EXPECT_FALSE(invoke(name, json::object(), answers)) << name;
    // The short pause gives a wrongly sent answer time to arrive before the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(answers.count(), 0u) << name;
  }
}

// A slow `node --version` must not hold the thread that delivers the calls (the main thread).
TEST_F(DispatchTest, DetectNodeAnswersFromAWorkerAndIgnoresArguments) {
  const fs::path bundled = t.resources / "binaries" / "daemon" / "_node" / "bin";
  // A fake bundled toolchain: npx is an empty script, and node waits half a second before printing
  // its version. The answer pairs the npx path with that version.
  test::write_file(bundled / "npx", "#!/bin/sh\n", fs::perms(0755));
  test::write_file(bundled / "node", "#!/bin/sh\nsleep 0.5\necho v20.0.0\n", fs::perms(0755));
  Answers answers;
  ASSERT_TRUE(invoke("detect_node", {{"unused", 1}, {"agentId", 5}}, answers));
  // node sleeps half a second, so having no answer right after on_invoke returns shows the work
  // runs off the calling thread.
  EXPECT_EQ(answers.count(), 0u) << "answered before on_invoke returned";
  EXPECT_EQ(answers.wait(),
            std::pair(true, to_json(NodeInfo{(bundled / "npx").string(), std::string("v20.0.0")})));
}

TEST_F(DispatchTest, AnswersOfTheAsynchronousCommands) {
  t.install_daemon();
  test::StderrCapture err;
  auto started = call("start_agent_daemon", {{"agentId", "x.1"}});
  ASSERT_TRUE(started.first) << started.second;
  // Fixed key order, compact.
  const json info = json::parse(started.second);
  // Built from the parsed url and token, which vary per run, so only key order and compactness are
  // checked.
  EXPECT_EQ(started.second,
            "{\"url\":" + info["url"].dump() + ",\"token\":" + info["token"].dump() + ",\"running\":true}");

  EXPECT_EQ(call("get_agent_daemon", {{"agentId", "nobody"}}),
            std::pair(false, std::string("agent daemon is not running")));
  EXPECT_EQ(call("open_external", {{"url", "ftp://x"}}),
            std::pair(false, std::string("only http(s) URLs may be opened")));
  EXPECT_EQ(call("open_external", {{"url", "https://example.com"}}), std::pair(true, std::string("null")));
  EXPECT_EQ(t.opened.targets(), std::vector<std::string>{"https://example.com"});
  EXPECT_EQ(call("open_agent_file", {{"agentId", "x.1"}, {"relPath", "../x"}}),
            std::pair(false, std::string("invalid path")));
  EXPECT_EQ(call("open_agent_file", {{"agentId", "x.1"}, {"relPath", "config"}}),
            std::pair(true, std::string("null")));

  auto restarted = call("set_browser_headless", {{"agentId", "x.1"}, {"headless", true}});
  ASSERT_TRUE(restarted.first) << restarted.second;
  // The restart keeps the agent's token.
  EXPECT_EQ(json::parse(restarted.second)["token"], info["token"]);
  EXPECT_EQ(call("start_agent_daemon", {{"agentId", ""}}),
            std::pair(false, std::string("agent id must not be empty")));

  ASSERT_TRUE(call("start_agent_daemon", {{"agentId", "y"}}).first);
  EXPECT_EQ(call("stop_agent_daemon", {{"agentId", "x.1"}}), std::pair(true, std::string("null")));
  EXPECT_TRUE(fs::exists(t.agent_dir("x_1")));  // stopping keeps the data
  EXPECT_EQ(call("remove_agent_data", {{"agentId", "y"}}), std::pair(true, std::string("null")));
  EXPECT_FALSE(fs::exists(t.agent_dir("y")));
  EXPECT_EQ(t.registered_count(), 0u);
  // Waits for y's termination line so its daemon has ended before the fixture is torn down.
  err.wait_for("[daemon:y] terminated:");
}

// The switch's value must reach the agent's configuration as given, either way round.
TEST_F(DispatchTest, TheHeadlessSwitchReachesTheAgentsConfiguration) {
  t.install_daemon();
  test::StderrCapture err;
  ASSERT_TRUE(call("start_agent_daemon", {{"agentId", "h"}}).first);
  // Alternating values make each call differ from the last, so a write that ignored or inverted
  // the value would show.
  for (const bool headless : {true, false, true}) {
    auto restarted = call("set_browser_headless", {{"agentId", "h"}, {"headless", headless}});
    ASSERT_TRUE(restarted.first) << restarted.second;
    EXPECT_EQ(t.config_json("h")["daemon"]["browser_headless"], headless) << headless;
  }
  t.stop_quietly("h");
}

TEST_F(DispatchTest, ArgumentErrorsNameTheKeyAndTheCommand) {
  struct Case {
    const char* name;
    json args;
    const char* key;
  };
  // Covers a missing key, wrong types (number, null, the string "true", an array) and a key in the
  // wrong case.
  const std::vector<Case> cases = {
      {"start_agent_daemon", json::object(), "agentId"},
      {"stop_agent_daemon", {{"agentId", 7}}, "agentId"},
      {"remove_agent_data", {{"agentid", "a"}}, "agentId"},
      {"get_agent_daemon", {{"agentId", nullptr}}, "agentId"},
      {"set_browser_headless", {{"agentId", "a"}}, "headless"},
      {"set_browser_headless", {{"agentId", "a"}, {"headless", "true"}}, "headless"},
      {"open_agent_file", {{"agentId", "a"}}, "relPath"},
      {"open_agent_file", {{"relPath", "x"}}, "agentId"},
      {"open_external", {{"url", json::array()}}, "url"},
  };
  for (const auto& c : cases) {
    auto [ok, text] = call(c.name, c.args);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_NE(text.find(std::string("`") + c.key + "`"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("`") + c.name + "`"), std::string::npos) << text;
  }
  // No command body ran: nothing was opened and no agents directory was created.
  EXPECT_EQ(t.opened.targets().size(), 0u);
  EXPECT_FALSE(fs::exists(t.data / "agents"));  // no body ran
}

}  // namespace
}  // namespace zd
