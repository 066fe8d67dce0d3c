#include "daemon_start.h"

#include <gtest/gtest.h>

#include "agent_dirs.h"
#include "commands.h"
#include "config_file.h"
#include "daemon_fixture.h"
#include "health_server.h"
#include "node_runtime.h"
#include "persona.h"

#include <atomic>
#include <future>
#include <set>
#include <thread>

namespace zd {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::StderrCapture;

struct StartTest : ::testing::Test {
  test::TestApp t;

  void set_port(const std::string& sanitized, json port) {
    json doc = t.config_json(sanitized);
    doc["daemon"]["port"] = port;
    ASSERT_TRUE(write_config(t.agent_dir(sanitized), doc));
  }
  static std::uint16_t url_port(const std::string& url) {
    const std::string prefix = "ws://127.0.0.1:";
    EXPECT_TRUE(url.starts_with(prefix) && url.ends_with("/ws")) << url;
    return static_cast<std::uint16_t>(std::stoi(url.substr(prefix.size())));
  }
  std::vector<std::string> pids_of(const std::string& sanitized) {
    return test::lines_of(read_file(t.agent_dir(sanitized) / "logs" / "pids"));
  }
};

TEST_F(StartTest, StartsTheDaemonWithItsCommandLineEnvironmentAndDirectory) {
  t.install_daemon();
  StderrCapture err;
  auto info = start_agent(t.app, "Agent.1");
  ASSERT_TRUE(info.has_value()) << info.error();
  const fs::path dir = t.agent_dir("Agent_1");

  const json doc = t.config_json("Agent_1");
  EXPECT_EQ(info->token, doc["daemon"]["auth_token"]);
  EXPECT_TRUE(info->running);
  EXPECT_EQ(url_port(info->url), doc["daemon"]["port"]);
  EXPECT_TRUE(fs::is_directory(t.data / "workspace"));
  EXPECT_EQ(doc["daemon"]["workspace_path"], (t.data / "workspace").string());

  ASSERT_TRUE(test::wait_until([&] { return fs::exists(dir / "logs" / "cwd"); }));
  err.wait_for("[daemon:Agent_1] listening\n");
  EXPECT_EQ(read_file(dir / "logs" / "args"), "serve\n--config\n" + config_path(dir).string() + "\n");
  EXPECT_EQ(read_file(dir / "logs" / "parent"), std::to_string(::getpid()));
  EXPECT_EQ(read_file(dir / "logs" / "path"),
            augmented_path(bundled_node_dir(t.app), t.app.node_install_dirs));
  EXPECT_EQ(read_file(dir / "logs" / "cwd"), dir.string() + "\n");
  EXPECT_EQ(pids_of("Agent_1"), std::vector<std::string>{std::to_string(*t.registered_pid("Agent.1"))});
  EXPECT_EQ(read_file(soul_path(dir)), SOUL_TEMPLATE);

  // The daemon's standard input stays open: it is still waiting.
  EXPECT_TRUE(test::process_alive(*t.registered_pid("Agent.1")));

  // A second start answers the same entry and starts nothing.
  const std::string log_before = err.text();
  auto again = start_agent(t.app, "Agent.1");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(to_json(*again), to_json(*info));
  EXPECT_EQ(pids_of("Agent_1").size(), 1u);
  EXPECT_EQ(err.text(), log_before);

  stop_all(t.app.daemons);
}

// Ids that sanitise alike name one directory: while one of them runs, the others may neither start there
// nor remove it, nor switch its browser setting.
TEST_F(StartTest, AgentsNeverShareADirectory) {
  t.install_daemon();
  StderrCapture quiet;
  auto running = start_agent(t.app, "a.b");
  ASSERT_TRUE(running.has_value()) << running.error();
  const int pid = *t.registered_pid("a.b");
  const std::string config_before = read_file(t.config_of("a_b"));
  const std::string refused = "the agent directory \"a_b\" is in use by the running agent \"a.b\"";
  for (const std::string other : {"a_b", "a/b", "a b"}) {
    EXPECT_EQ(start_agent_daemon(t.app, other).error(), refused) << other;
    EXPECT_EQ(remove_agent_data(t.app, other).error(), refused) << other;
    EXPECT_EQ(set_browser_headless(t.app, other, true).error(), refused) << other;
  }
  EXPECT_EQ(t.registered_count(), 1u);
  EXPECT_TRUE(test::process_alive(pid));
  EXPECT_EQ(read_file(t.config_of("a_b")), config_before);

  // Its own id may do all of it; once it is stopped, another id may use the directory.
  ASSERT_TRUE(start_agent(t.app, "a.b").has_value());
  t.stop_quietly("a.b");
  auto next = start_agent(t.app, "a_b");
  ASSERT_TRUE(next.has_value()) << next.error();
  EXPECT_EQ(next->token, running->token);
  EXPECT_EQ(start_agent(t.app, "a.b").error(),
            "the agent directory \"a_b\" is in use by the running agent \"a_b\"");
  ASSERT_TRUE(remove_agent_data(t.app, "a_b").has_value());
  EXPECT_FALSE(fs::exists(t.agent_dir("a_b")));
}

// The recording daemons never listen, so only the registry can keep a port from being handed out twice.
TEST_F(StartTest, APortHeldByARegisteredDaemonIsNeverHandedOutAgain) {
  t.install_daemon();
  const std::uint16_t port = test::free_port();
  for (const char* id : {"p1", "p2"}) {
    ASSERT_TRUE(create_agent_dirs(t.app, id).has_value());
    ASSERT_TRUE(ensure_config(t.agent_dir(id), t.data / "workspace").has_value());
    set_port(id, port);
  }
  StderrCapture quiet;
  auto first = start_agent(t.app, "p1");
  auto second = start_agent(t.app, "p2");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(url_port(first->url), port);
  EXPECT_NE(url_port(second->url), port);
  EXPECT_EQ(t.config_json("p2")["daemon"]["port"], url_port(second->url));

  // Once p1 is stopped, its port is free again for the next start that names it.
  t.stop_quietly("p1");
  t.stop_quietly("p2");
  set_port("p2", port);
  auto again = start_agent(t.app, "p2");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(url_port(again->url), port);
}

// Ten new agents at once, all configured for one port: each gets a port of its own, though none of the
// daemons listens yet when the next port is chosen.
TEST_F(StartTest, SimultaneousStartsGetDistinctPorts) {
  t.install_daemon();
  const std::uint16_t port = test::free_port();
  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) {
    ids.push_back("fresh-" + std::to_string(i));
    ASSERT_TRUE(create_agent_dirs(t.app, ids.back()).has_value());
    ASSERT_TRUE(ensure_config(t.agent_dir(ids.back()), t.data / "workspace").has_value());
    set_port(ids.back(), port);
  }
  StderrCapture quiet;
  std::vector<std::future<std::expected<LocalDaemonInfo, std::string>>> starts;
  for (const auto& id : ids)
    starts.push_back(std::async(std::launch::async, [&, id] { return start_agent(t.app, id); }));
  std::set<std::uint16_t> ports;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto info = starts[i].get();
    ASSERT_TRUE(info.has_value()) << info.error();
    ports.insert(url_port(info->url));
    EXPECT_EQ(t.config_json(ids[i])["daemon"]["port"], url_port(info->url)) << ids[i];
  }
  EXPECT_EQ(ports.size(), ids.size());
  EXPECT_TRUE(ports.contains(port));
}

// A daemon's own children (tool servers, browsers) go with it, whether it is stopped alone or with all.
TEST_F(StartTest, StoppingADaemonEndsTheProcessesItStarted) {
  t.install_daemon(
      "sleep 300 &\necho $! > logs/child\necho listening\ntrap '' HUP TERM\nwhile :; do sleep 1; done\n");
  StderrCapture err;
  for (const char* id : {"one", "two", "three"}) ASSERT_TRUE(start_agent(t.app, id).has_value());
  const auto child_of = [&](const std::string& id) {
    EXPECT_TRUE(test::wait_until([&] { return !read_file(t.agent_dir(id) / "logs" / "child").empty(); }));
    return std::stoi(read_file(t.agent_dir(id) / "logs" / "child"));
  };
  const int one = *t.registered_pid("one"), one_child = child_of("one");
  stop_agent(t.app.daemons, "one");
  EXPECT_TRUE(test::wait_until([&] { return !test::process_alive(one) && !test::process_alive(one_child); }));

  const std::vector<int> others = {*t.registered_pid("two"), child_of("two"), *t.registered_pid("three"),
                                   child_of("three")};
  stop_all(t.app.daemons);
  for (int pid : others) EXPECT_TRUE(test::wait_until([&] { return !test::process_alive(pid); })) << pid;
}

// A registered daemon that has ended, killed from outside or by its own exit, is no reason to answer
// "running": the next start replaces it with a new daemon on the same port.
TEST_F(StartTest, ADaemonThatEndedIsStartedAfresh) {
  const std::string waits = "echo \"$$\" >> logs/pids\necho listening\nread line\n";
  struct Case {
    std::string name;
    std::string daemon;  // the executable's script
    bool kill;           // killed from outside, else it exits by itself
  };
  const std::vector<Case> cases = {
      {"killed", waits, true},
      // Its first run exits with 3, later runs wait.
      {"exits", "[ -e logs/ran ] || { : > logs/ran; echo \"$$\" >> logs/pids; exit 3; }\n" + waits, false},
  };
  for (const auto& c : cases) {
    t.install_daemon(c.daemon);
    StderrCapture err;
    auto first = start_agent(t.app, c.name);
    ASSERT_TRUE(first.has_value()) << c.name << ": " << first.error();
    ASSERT_TRUE(test::wait_until([&] { return pids_of(c.name).size() == 1; })) << c.name;
    const int dead = std::stoi(pids_of(c.name)[0]);
    if (c.kill) ::kill(dead, SIGKILL);
    const std::string ended = err.wait_for("[daemon:" + c.name + "] terminated: ");
    ASSERT_NE(ended.find("[daemon:" + c.name + "] terminated: " + (c.kill ? "None" : "Some(3)")),
              std::string::npos)
        << ended;

    auto again = start_agent(t.app, c.name);
    ASSERT_TRUE(again.has_value()) << c.name << ": " << again.error();
    EXPECT_TRUE(again->running);
    EXPECT_EQ(to_json(*again), to_json(*first)) << "the same port and token";
    ASSERT_TRUE(test::wait_until([&] { return pids_of(c.name).size() == 2; }))
        << c.name << ": nothing started";
    const int fresh = std::stoi(pids_of(c.name)[1]);
    EXPECT_EQ(t.registered_pid(c.name), fresh) << c.name;
    EXPECT_TRUE(test::process_alive(fresh)) << c.name;
    EXPECT_EQ(t.registered_count(), 1u) << c.name;
    t.stop_quietly(c.name);
  }
}

TEST_F(StartTest, AHeldPortFallsBackToAChosenPortWrittenIntoTheConfiguration) {
  t.install_daemon();
  ASSERT_TRUE(create_agent_dirs(t.app, "a1").has_value());
  ASSERT_TRUE(ensure_config(t.agent_dir("a1"), t.data / "workspace").has_value());

  // Free configured port: the file is not rewritten and the url names that port.
  const std::uint16_t free = test::free_port();
  set_port("a1", free);
  const std::string before = read_file(t.config_of("a1"));
  {
    StderrCapture quiet;
    auto info = start_agent(t.app, "a1");
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(url_port(info->url), free);
    EXPECT_EQ(read_file(t.config_of("a1")), before);
    t.stop_quietly("a1");
  }

  // Held: another listener has it.
  test::HealthServer holder({std::nullopt});
  set_port("a1", holder.port());
  std::uint16_t chosen = 0;
  {
    StderrCapture quiet;
    auto info = start_agent(t.app, "a1");
    ASSERT_TRUE(info.has_value()) << info.error();
    chosen = url_port(info->url);
    EXPECT_NE(chosen, holder.port());
    EXPECT_NE(chosen, 0);
    json doc = t.config_json("a1");
    EXPECT_EQ(doc["daemon"]["port"], chosen);
    EXPECT_EQ(read_file(t.config_of("a1")), doc.dump(2));
    t.stop_quietly("a1");
  }
  // The next start probes the recorded port first.
  {
    StderrCapture quiet;
    auto info = start_agent(t.app, "a1");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(url_port(info->url), chosen);
    t.stop_quietly("a1");
  }
  // Port 0 would answer a url no daemon listens on: treated like a taken port.
  set_port("a1", 0);
  {
    StderrCapture quiet;
    auto info = start_agent(t.app, "a1");
    ASSERT_TRUE(info.has_value());
    EXPECT_NE(url_port(info->url), 0);
    EXPECT_EQ(t.config_json("a1")["daemon"]["port"], url_port(info->url));
    t.stop_quietly("a1");
  }
}

TEST_F(StartTest, FailuresRegisterNothing) {
  // No executable: the exact text; directories and configuration exist.
  auto missing = start_agent(t.app, "a1");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "daemon executable 'zudodure-daemon' not found in resources");
  EXPECT_TRUE(fs::exists(t.config_of("a1")));
  EXPECT_TRUE(fs::is_directory(t.agent_dir("a1") / "logs"));
  EXPECT_EQ(t.registered_count(), 0u);

  // A directory where the executable belongs passes the existence test and fails to start.
  fs::create_directories(t.daemon_path());
  auto directory = start_agent(t.app, "a1");
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error(), "spawn failed: Permission denied");
  EXPECT_EQ(t.registered_count(), 0u);
  fs::remove(t.daemon_path());

  AppHandle no_resources = t.app;
  no_resources.resource_dir = std::unexpected(std::string("no resources"));
  EXPECT_EQ(start_agent(no_resources, "a1").error(),
            "daemon executable 'zudodure-daemon' not found in resources");

  AppHandle no_data = t.app;
  no_data.data_dir = std::unexpected(std::string("unknown path"));
  EXPECT_EQ(start_agent(no_data, "a2").error(), "unknown path");

  // An unreadable configuration stops the start with the reader's text.
  t.install_daemon();
  test::write_file(t.config_of("a1"), "{oops");
  auto broken = start_agent(t.app, "a1");
  ASSERT_FALSE(broken.has_value());
  EXPECT_NE(broken.error().find("parse error at line 1"), std::string::npos) << broken.error();

  // An empty id would name the agents directory itself.
  EXPECT_EQ(start_agent(t.app, "").error(), "agent id must not be empty");
  EXPECT_FALSE(fs::exists(t.data / "agents" / "config"));
  EXPECT_EQ(t.registered_count(), 0u);
}

TEST(Relay, LinesAndTerminationAsWritten) {
  auto relay = relay_daemon_output("daemon:a_b", std::make_shared<DaemonExit>());
  StderrCapture err;
  relay({ChildEvent::Kind::Stdout, "hello\n", std::nullopt});
  relay({ChildEvent::Kind::Stderr, "warn\r\n", std::nullopt});
  relay({ChildEvent::Kind::Stdout, "bad \xff\xfe byte\n", std::nullopt});
  relay({ChildEvent::Kind::Stdout, "cut \xE2\x82", std::nullopt});
  relay({ChildEvent::Kind::Stdout, "long", std::nullopt, /*continues=*/true});
  relay({ChildEvent::Kind::Stdout, "er\n", std::nullopt});
  relay({ChildEvent::Kind::Terminated, "", 3});
  relay({ChildEvent::Kind::Terminated, "", std::nullopt});
  EXPECT_EQ(err.text(),
            "[daemon:a_b] hello\n"
            "[daemon:a_b] warn\r\n"
            "[daemon:a_b] bad \xEF\xBF\xBD\xEF\xBF\xBD byte\n"
            "[daemon:a_b] cut \xEF\xBF\xBD"
            "[daemon:a_b] long [continued]\n"
            "[daemon:a_b] er\n"
            "[daemon:a_b] terminated: Some(3)\n"
            "[daemon:a_b] terminated: None\n");
}

// What the relay keeps for the answer that says a daemon stopped: how it ended and its last error lines,
// each one readable row of bounded length, whatever the daemon wrote.
TEST(Relay, KeepsHowTheDaemonEndedAndItsLastErrorLines) {
  using Event = ChildEvent;
  const auto err = [](std::string line, bool continues = false) {
    return Event{Event::Kind::Stderr, std::move(line), std::nullopt, continues};
  };
  const auto out = [](std::string line) { return Event{Event::Kind::Stdout, std::move(line), std::nullopt}; };
  const auto exited = [](int code) { return Event{Event::Kind::Terminated, "", code}; };
  const auto killed = [](int signal) {
    Event e{Event::Kind::Terminated, "", std::nullopt};
    e.signal = signal;
    return e;
  };
  std::vector<Event> eleven;
  for (int i = 1; i <= 11; ++i) eleven.push_back(err("line " + std::to_string(i) + "\n"));
  eleven.push_back(exited(1));
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  // 239 bytes, then a character that would end past the bound: it is left out whole.
  const std::string at_bound = std::string(239, 'a') + euro + "tail";

  struct Case {
    const char* name;
    std::vector<Event> events;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"error lines only, their terminators, blank lines and stack frames dropped",
       {out("listening\n"), err("Error: Cannot find module 'ws'\r\n"), err("\n"),
        err("    at load (x.js:1)\n"), err("  code: 'MODULE_NOT_FOUND'  \n"), err("Node.js v20\n"),
        exited(1)},
       "the agent's daemon stopped (exit code 1); the last lines of its error output:\n"
       "Error: Cannot find module 'ws'\n  code: 'MODULE_NOT_FOUND'\nNode.js v20"},
      {"a signal, no error output",
       {out("bye\n"), killed(SIGKILL)},
       "the agent's daemon stopped (killed by signal 9 (SIGKILL))."},
      {"exit code 0, nothing written", {exited(0)}, "the agent's daemon stopped (exit code 0)."},
      {"the last ten lines", eleven,
       "the agent's daemon stopped (exit code 1); the last lines of its error output:\n"
       "line 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10\nline 11"},
      {"control characters, invalid bytes, an overlong line in pieces and a cut between characters",
       {err("\x1b[31mred\x1b[0m\tbad \xff byte\n"), err(std::string(300, 'x'), true),
        err(std::string(300, 'y'), true), err("z\n"), err(at_bound + "\n"), exited(2)},
       "the agent's daemon stopped (exit code 2); the last lines of its error output:\n"
       " [31mred [0m\tbad \xEF\xBF\xBD byte\n" +
           std::string(240, 'x') + "…\n" + std::string(239, 'a') + "…"},
  };
  for (const auto& c : cases) {
    auto exit = std::make_shared<DaemonExit>();
    auto relay = relay_daemon_output("daemon:t", exit);
    StderrCapture quiet;
    EXPECT_FALSE(exit->has_ended()) << c.name;
    for (const auto& event : c.events) relay(event);
    EXPECT_TRUE(exit->has_ended()) << c.name;
    EXPECT_EQ(exit->stopped_text(), c.text) << c.name;
  }
}

// A daemon that ends as it starts (a configuration it refuses, a missing module) is a failed start that
// says why, not a daemon answered as running: nothing is registered, and the next start starts afresh.
TEST_F(StartTest, ADaemonThatEndsAsItStartsIsAFailedStartThatSaysWhy) {
  // Long enough for any machine: the daemon ends by itself, and the watch ends with it.
  t.app.start_watch = std::chrono::seconds(60);
  struct Case {
    const char* name;
    std::string daemon;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing-module",
       "echo starting\necho \"Error: Cannot find module 'ws'\" >&2\necho '  code: 1' >&2\nexit 3\n",
       "the agent's daemon stopped (exit code 3); the last lines of its error output:\n"
       "Error: Cannot find module 'ws'\n  code: 1"},
      {"killed", "echo 'out of memory' >&2\nkill -KILL $$\n",
       "the agent's daemon stopped (killed by signal 9 (SIGKILL)); the last lines of its error output:\n"
       "out of memory"},
      {"silent", "exit 0\n", "the agent's daemon stopped (exit code 0)."},
  };
  for (const auto& c : cases) {
    t.install_daemon(c.daemon);
    StderrCapture err;
    auto started = start_agent_daemon(t.app, c.name);
    ASSERT_FALSE(started.has_value()) << c.name << ": answered as running";
    EXPECT_EQ(started.error(), c.error) << c.name;
    EXPECT_EQ(t.registered_count(), 0u) << c.name;
    EXPECT_EQ(test::get_daemon_answer(t.app, c.name, std::chrono::seconds(1)).error(), kNotRunning) << c.name;
    // The relay wrote its lines as ever.
    EXPECT_NE(err.wait_for("[daemon:" + std::string(c.name) + "] terminated: ").find("terminated: "),
              std::string::npos)
        << c.name;
  }

  // A daemon that neither answers nor ends within the watch is registered and answered as running.
  t.install_daemon();
  t.app.start_watch = std::chrono::milliseconds(300);
  StderrCapture quiet;
  auto waiting = start_agent_daemon(t.app, "missing-module");
  ASSERT_TRUE(waiting.has_value()) << waiting.error();
  EXPECT_TRUE(waiting->running);
  EXPECT_TRUE(t.registered_pid("missing-module").has_value());
}

TEST_F(StartTest, RelayOfARealDaemon) {
  {
    // Exits by itself with code 3; its last fragment has no line feed.
    // Standard error first, so its line comes before the others.
    t.install_daemon("echo two >&2\nsleep 0.2\necho one\nprintf 'three\\rfour'\nexit 3\n");
    StderrCapture err;
    ASSERT_TRUE(start_agent(t.app, "self.exit").has_value());
    std::string text = err.wait_for("terminated:");
    EXPECT_EQ(test::count(text, "[daemon:self_exit] one\n"), 1u);
    EXPECT_EQ(test::count(text, "[daemon:self_exit] two\n"), 1u);
    EXPECT_NE(text.find("[daemon:self_exit] one\n[daemon:self_exit] three\r[daemon:self_exit] four"
                        "[daemon:self_exit] terminated: Some(3)\n"),
              std::string::npos)
        << text;
    // Still registered and answered as running: nothing watches the process.
    auto again = start_agent(t.app, "self.exit");
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->running);
    EXPECT_EQ(test::lines_of(read_file(t.agent_dir("self_exit") / "logs" / "pids")).size(), 0u);
  }
  {
    t.install_daemon();
    StderrCapture err;
    ASSERT_TRUE(start_agent(t.app, "killed").has_value());
    err.wait_for("[daemon:killed] listening\n");
    const int pid = *t.registered_pid("killed");
    stop_agent(t.app.daemons, "killed");
    std::string text = err.wait_for("[daemon:killed] terminated:");
    EXPECT_NE(text.find("[daemon:killed] stopping (pid " + std::to_string(pid) + ")\n"), std::string::npos);
    EXPECT_NE(text.find("[daemon:killed] terminated: None\n"), std::string::npos) << text;
  }
}

// A daemon that leaves a process of its own holding its output: its termination line comes when it exits,
// not when the pipes close, the process is collected (no zombie), and what it left in its group is ended.
TEST_F(StartTest, TheTerminationLineComesWhenTheDaemonExitsAndItsGroupEnds) {
  // The holder talks long after any wait for the line: a line that waited for the pipes would never come.
  t.install_daemon("(sleep 40; echo late; sleep 30) &\necho $! > logs/holder\necho bye\nexit 3\n");
  StderrCapture err;
  ASSERT_TRUE(start_agent(t.app, "holder").has_value());
  const int pid = *t.registered_pid("holder");
  std::string text = err.wait_for("[daemon:holder] terminated:", std::chrono::seconds(30));
  EXPECT_NE(text.find("[daemon:holder] bye\n[daemon:holder] terminated: Some(3)\n"), std::string::npos)
      << text;
  EXPECT_FALSE(test::process_alive(pid));
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << "collected, not left a zombie";
  const int holder = std::stoi(read_file(t.agent_dir("holder") / "logs" / "holder"));
  EXPECT_TRUE(test::wait_until([&] { return !test::process_alive(holder); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(err.text().find("late"), std::string::npos);
}

TEST(HealthProbe, RequestBytesAndReplies) {
  struct Case {
    const char* name;
    std::string reply;
    bool healthy;
  };
  const std::vector<Case> cases = {
      {"200 with status", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"status\":\"ok\"}",
       true},
      {"200 without the quoted word", "HTTP/1.1 200 OK\r\n\r\n{status: ok}", false},
      {"other status holding both", "HTTP/1.1 503 Busy\r\nX-Code: 200\r\n\r\n{\"status\":\"starting\"}",
       true},
      {"not UTF-8", "HTTP/1.1 200 OK\r\n\r\n{\"status\":\"\xff\"}", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    test::HealthServer server({c.reply});
    EXPECT_EQ(wait_healthy(server.port(), std::chrono::milliseconds(c.healthy ? 30000 : 300)), c.healthy)
        << c.name;
    auto requests = server.requests();
    ASSERT_FALSE(requests.empty()) << c.name;
    EXPECT_EQ(requests.front(), "GET /health HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                    "\r\nConnection: close\r\n\r\n");
  }
}

TEST(HealthProbe, RetriesUntilAnsweredOrOutOfTime) {
  {
    // The first attempt gets an empty reply; the next one, 400 ms later, is answered.
    test::HealthServer server({std::string(), std::string("HTTP/1.0 200 OK\r\n\r\n{\"status\":\"ok\"}")});
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_healthy(server.port(), std::chrono::seconds(30)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(380));
    EXPECT_EQ(server.requests().size(), 2u);
  }
  {
    // Zero time-out: false without connecting.
    test::HealthServer server({std::string("HTTP/1.0 200 OK\r\n\r\n{\"status\":\"ok\"}")});
    EXPECT_FALSE(wait_healthy(server.port(), std::chrono::milliseconds(0)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(server.requests().empty());
  }
  {
    // Nobody listening: every attempt fails; the answer is false once the time is up.
    EXPECT_FALSE(wait_healthy(test::free_port(), std::chrono::milliseconds(500)));
  }
}

TEST(HealthProbe, ASilentDaemonCostsTheReadTimeOutPerAttempt) {
  test::HealthServer server({std::nullopt});
  auto start = std::chrono::steady_clock::now();
  // The deadline is tested only before an attempt, so the one attempt runs to its 2-second read time-out.
  EXPECT_FALSE(wait_healthy(server.port(), std::chrono::milliseconds(100)));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
  // A second attempt shows in the request count; the bound catches a read without end, with room for load.
  EXPECT_LT(elapsed, std::chrono::seconds(30));
  EXPECT_EQ(server.requests().size(), 1u);
}

// A peer on the health port that answers every connection with `head` and then `filler` again and again,
// `pause` apart, until the probe hangs up.
class TalkativePeer {
 public:
  TalkativePeer(std::string head, std::string filler, std::chrono::milliseconds pause)
      : head_(std::move(head)), filler_(std::move(filler)), pause_(pause) {
    auto listener = test::listen_on_loopback();
    listener_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
  }
  ~TalkativePeer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  TalkativePeer(const TalkativePeer&) = delete;
  TalkativePeer& operator=(const TalkativePeer&) = delete;

  std::uint16_t port() const { return port_; }
  int connections() const { return connections_; }

 private:
  void serve() {
    for (int fd; (fd = test::accept_next(listener_, stop_)) >= 0; ::close(fd)) {
      ++connections_;
      (void)test::read_request_head(fd);
      if (!send_all(fd, head_)) continue;
      while (!stop_ && send_all(fd, filler_)) std::this_thread::sleep_for(pause_);
    }
  }
  // False once the probe has hung up (or the test ends).
  bool send_all(int fd, std::string_view data) {
    while (!data.empty() && !stop_) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return !stop_;
  }

  std::string head_, filler_;
  std::chrono::milliseconds pause_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A peer that never stops talking neither holds the probe past its time nor fills its memory.
TEST(HealthProbe, APeerThatSendsWithoutEndIsCutOff) {
  const std::string answer = "HTTP/1.0 200 OK\r\n\r\n{\"status\":\"ok\"}";
  {
    // A flood: the reply is no health answer once it passes the probe's limit.
    TalkativePeer flood(answer, std::string(64 << 10, ' '), std::chrono::milliseconds(0));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait_healthy(flood.port(), std::chrono::milliseconds(1000)));
    // Bounds a probe held without end; an attempt held to its read time-out shows as a single connection.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_GE(flood.connections(), 2) << "each attempt ends at the limit and the next one follows";
  }
  {
    // A trickle within the limit: read until the attempt's time is up, then judged on what came.
    TalkativePeer trickle(answer, " ", std::chrono::milliseconds(100));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_healthy(trickle.port(), std::chrono::milliseconds(500)));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, std::chrono::milliseconds(1900)) << "an attempt keeps its 2-second read wait";
    EXPECT_LT(elapsed, std::chrono::seconds(30));
  }
}

}  // namespace
}  // namespace zd
