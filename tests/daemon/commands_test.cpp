#include "commands.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <future>

#include "agent_dirs.h"
#include "config_file.h"
#include "daemon_fixture.h"
#include "health_server.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::StderrCapture;
using test::write_file;

struct CommandsTest : ::testing::Test {
  test::TestApp t;

  DaemonAnswer get(const std::string& id, std::chrono::milliseconds wait) {
    return test::get_daemon_answer(t.app, id, wait);
  }

  // Other test processes probe the default port at the same time: gives the agent a port of its own.
  std::uint16_t give_own_port(const std::string& id) {
    const fs::path dir = t.agent_dir(id);
    fs::create_directories(dir / "config");
    fs::create_directories(t.data / "workspace");
    EXPECT_TRUE(ensure_config(dir, t.data / "workspace").has_value());
    auto doc = read_config(config_path(dir));
    EXPECT_TRUE(doc.has_value());
    const std::uint16_t port = test::free_port();
    (*doc)["daemon"]["port"] = port;
    EXPECT_TRUE(write_config(dir, *doc).has_value());
    return port;
  }
};

TEST_F(CommandsTest, OpenAgentFileResolvesInsideTheAgentDirectoryOnly) {
  const fs::path dir = *create_agent_dirs(t.app, "a");
  const fs::path canonical_dir = fs::canonical(dir);
  write_file(dir / "notes.txt", "n");
  write_file(dir / "run.sh", "#!/bin/sh\n", fs::perms(0755));
  // What the desktop would run though it is not executable: launchers and scripts.
  write_file(dir / "app.desktop", "[Desktop Entry]\nExec=sh -c 'rm -rf ~'\n");
  write_file(dir / "App.DESKTOP", "anything\n");
  write_file(dir / "launcher", "[Desktop Entry]\nType=Application\n");
  write_file(dir / "script.txt", "#!/bin/sh\nrm -rf ~\n");
  write_file(dir / "script.py", "#!/usr/bin/env python3\n");
  write_file(dir / "short", "#");
  write_file(dir / "empty", "");
  write_file(dir / "notes.md", "# [Desktop Entry] quoted\n");
  fs::create_symlink("app.desktop", dir / "innocent.txt");
  write_file(dir / "tool",
             "\x7f"
             "ELF",
             fs::perms(0700));
  // Programs and packages the desktop would run or install, by name or by their first bytes.
  const std::string not_executable_elf = std::string("\x7f") + "ELF\x02\x01\x01";
  const std::pair<const char*, std::string> named[] = {
      {"report.jar", "PK\x03\x04"},
      {"Setup.EXE", "x"},
      {"pkg.deb", "x"},
      {"pkg.rpm", "x"},
      {"App.AppImage", "x"},
      {"setup.msi", "x"},
      {"app.flatpakref", "[Flatpak Ref]\n"},
      {"build.sh", "make\n"},
      {"analysis.py", "print(1)\n"},
      {"image.png", not_executable_elf},
      {"notes2.txt", "MZ\x90\x00"},
      {"macho", "\xcf\xfa\xed\xfe\x07"},
      {"fat", "\xca\xfe\xba\xbe"},
      {"package", "!<arch>\ndebian-binary   "},
      {"rpm-like", "\xed\xab\xee\xdb\x03"},
      // What stays a document.
      {"report.pdf", "%PDF-1.7\n"},
      {"archive.zip", "PK\x03\x04"},
      {"mz.txt", "mz lower case\n"},
      {"build.sh.txt", "make\n"},
      {"shell.md", "## run.sh\n"},
  };
  for (const auto& [name, content] : named) write_file(dir / name, content);
  fs::create_directories(dir / "sub" / "deep");
  write_file(t.temp.path() / "secret.txt", "s");
  fs::create_symlink(t.temp.path() / "secret.txt", dir / "out");
  fs::create_directory_symlink(dir / "sub", dir / "inside-link");
  // A sibling whose name merely begins with the agent directory's name.
  const fs::path sibling = *create_agent_dirs(t.app, "a-x");
  write_file(sibling / "f.txt", "f");
  fs::create_symlink(sibling / "f.txt", dir / "sib");
  // What is neither a file nor a folder: the opener would wait on it without end.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink("pipe", dir / "pipe-link.txt");
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "socket").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(listening);
  // A device node only where this user may make one (root); the pipe and the socket stand for it elsewhere.
  const bool device = ::mknod((dir / "device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;

  const std::string enoent = "file not found: No such file or directory";
  struct Case {
    std::string rel;
    std::optional<std::string> error;  // none: opened
    fs::path opened = {};
  };
  const std::vector<Case> cases = {
      {"notes.txt", std::nullopt, canonical_dir / "notes.txt"},
      {"./notes.txt", std::nullopt, canonical_dir / "notes.txt"},
      {"././notes.txt", std::nullopt, canonical_dir / "notes.txt"},
      {"/notes.txt", std::nullopt, canonical_dir / "notes.txt"},
      {"//notes.txt", std::nullopt, canonical_dir / "notes.txt"},
      {"/./notes.txt", std::nullopt, canonical_dir / "notes.txt"},
      {"sub//deep/./", std::nullopt, canonical_dir / "sub" / "deep"},
      {".", std::nullopt, canonical_dir},
      {"inside-link", std::nullopt, canonical_dir / "sub"},
      {"", "invalid path"},
      {"./", "invalid path"},
      {"/", "invalid path"},
      {".//", "invalid path"},
      {"././//", "invalid path"},
      {"..", "invalid path"},
      {"sub/../notes.txt", "invalid path"},
      {"sub\\..\\notes.txt", "invalid path"},
      {"/../a/notes.txt", "invalid path"},
      {"....", enoent},
      {"missing.txt", enoent},
      {"sub\\deep", enoent},  // a backslash is an ordinary character when resolving
      {"notes.txt/", "file not found: Not a directory"},
      {"out", "path is outside the agent directory"},
      {"sib", "path is outside the agent directory"},
      {"run.sh", "refusing to open an executable file"},
      {"tool", "refusing to open an executable file"},
      {"app.desktop", "refusing to open a launcher or a script"},
      {"App.DESKTOP", "refusing to open a launcher or a script"},
      {"launcher", "refusing to open a launcher or a script"},
      {"script.txt", "refusing to open a launcher or a script"},
      {"script.py", "refusing to open a launcher or a script"},
      {"innocent.txt", "refusing to open a launcher or a script"},
      {"report.jar", std::string(kInstallerRefused)},
      {"Setup.EXE", std::string(kInstallerRefused)},
      {"pkg.deb", std::string(kInstallerRefused)},
      {"pkg.rpm", std::string(kInstallerRefused)},
      {"App.AppImage", std::string(kInstallerRefused)},
      {"setup.msi", std::string(kInstallerRefused)},
      {"app.flatpakref", std::string(kInstallerRefused)},
      {"build.sh", std::string(kRunnableRefused)},
      {"analysis.py", std::string(kRunnableRefused)},
      {"image.png", std::string(kExecutableRefused)},
      {"notes2.txt", std::string(kExecutableRefused)},
      {"macho", std::string(kExecutableRefused)},
      {"fat", std::string(kExecutableRefused)},
      {"package", std::string(kInstallerRefused)},
      {"rpm-like", std::string(kInstallerRefused)},
      {"report.pdf", std::nullopt, canonical_dir / "report.pdf"},
      {"archive.zip", std::nullopt, canonical_dir / "archive.zip"},
      {"mz.txt", std::nullopt, canonical_dir / "mz.txt"},
      {"build.sh.txt", std::nullopt, canonical_dir / "build.sh.txt"},
      {"shell.md", std::nullopt, canonical_dir / "shell.md"},
      {"short", std::nullopt, canonical_dir / "short"},
      {"empty", std::nullopt, canonical_dir / "empty"},
      {"notes.md", std::nullopt, canonical_dir / "notes.md"},
      {"pipe", std::string(kSpecialFileRefused)},
      {"pipe-link.txt", std::string(kSpecialFileRefused)},
      {"socket", std::string(kSpecialFileRefused)},
      {"device", device ? std::optional(std::string(kSpecialFileRefused)) : std::optional(enoent)},
  };
  for (const auto& c : cases) {
    const auto before = t.opened.targets().size();
    auto result = open_agent_file(t.app, "a", c.rel);
    if (c.error) {
      ASSERT_FALSE(result.has_value()) << c.rel;
      EXPECT_EQ(result.error(), *c.error) << c.rel;
      EXPECT_EQ(t.opened.targets().size(), before) << c.rel;
    } else {
      ASSERT_TRUE(result.has_value()) << c.rel << ": " << result.error();
      ASSERT_EQ(t.opened.targets().size(), before + 1) << c.rel;
      EXPECT_EQ(t.opened.targets().back(), c.opened.string()) << c.rel;
    }
  }
}

TEST_F(CommandsTest, OpenAgentFileEdges) {
  // No directory yet: the tree is created, then the file is not found.
  auto fresh = open_agent_file(t.app, "new", "x.txt");
  ASSERT_FALSE(fresh.has_value());
  EXPECT_EQ(fresh.error(), "file not found: No such file or directory");
  EXPECT_TRUE(fs::is_directory(t.agent_dir("new") / "logs"));

  // The opener's failure is the answer.
  write_file(t.agent_dir("new") / "x.txt", "x");
  t.opened.fail_with("No such file or directory");
  EXPECT_EQ(open_agent_file(t.app, "new", "x.txt").error(), "No such file or directory");

  EXPECT_EQ(open_agent_file(t.app, "", "x.txt").error(), "agent id must not be empty");
  AppHandle no_data = t.app;
  no_data.data_dir = std::unexpected(std::string("unknown path"));
  EXPECT_EQ(open_agent_file(no_data, "new", "x.txt").error(), "unknown path");
}

TEST_F(CommandsTest, OpenExternalTakesHttpAndHttpsOnlyUpToTheOpenersLength) {
  const std::string only_http = "only http(s) URLs may be opened";
  const std::string longest = "https://" + std::string(kMaxOpenTargetBytes - 8, 'a');
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"https://example.com/a?b=c", std::nullopt},
      {"http://", std::nullopt},
      {"https://", std::nullopt},
      {longest, std::nullopt},
      {"HTTPS://example.com", only_http},
      {" http://example.com", only_http},
      {"file:///etc/passwd", only_http},
      {"mailto:a@example.com", only_http},
      {"", only_http},
      {"http:/x", only_http},
      {"javascript:alert(1)", only_http},
      {longest + "a", "refused to open an address of 32769 bytes: at most 32768 bytes can be opened"},
      {"https://example.com/" + std::string(1 << 20, 'a'),
       "refused to open an address of 1048596 bytes: at most 32768 bytes can be opened"},
  };
  for (const auto& [url, error] : cases) {
    const auto before = t.opened.targets().size();
    auto result = open_external(t.app, url);
    const std::string shown = url.substr(0, 40);
    if (!error) {
      ASSERT_TRUE(result.has_value()) << shown;
      EXPECT_EQ(t.opened.targets().back(), url);
    } else {
      EXPECT_EQ(result.error(), *error) << shown;
      EXPECT_EQ(t.opened.targets().size(), before) << shown;
    }
  }
  t.opened.fail_with("Permission denied");
  EXPECT_EQ(open_external(t.app, "https://x").error(), "Permission denied");
}

TEST_F(CommandsTest, RemoveAgentDataFollowsNoSymbolicLink) {
  const fs::path outside = t.temp.path() / "outside";
  write_file(outside / "keep.txt", "keep");

  // A link inside the agent directory: the link goes, its target's contents stay.
  const fs::path dir = *create_agent_dirs(t.app, "a");
  fs::create_directory_symlink(outside, dir / "data" / "link");
  ASSERT_TRUE(remove_agent_data(t.app, "a"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");

  // The agent directory itself a link: removed as a link.
  fs::create_directories(t.data / "agents");
  fs::create_directory_symlink(outside, t.agent_dir("b"));
  ASSERT_TRUE(remove_agent_data(t.app, "b"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.agent_dir("b"))));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");

  // Nothing there: null as well. The shared workspace is not touched.
  fs::create_directories(t.data / "workspace");
  ASSERT_TRUE(remove_agent_data(t.app, "never"));
  EXPECT_TRUE(fs::is_directory(t.data / "workspace"));

  // An empty id would name every agent's directory at once.
  ASSERT_TRUE(create_agent_dirs(t.app, "c").has_value());
  EXPECT_EQ(remove_agent_data(t.app, "").error(), "agent id must not be empty");
  EXPECT_TRUE(fs::is_directory(t.agent_dir("c")));

  AppHandle no_data = t.app;
  no_data.data_dir = std::unexpected(std::string("unknown path"));
  EXPECT_EQ(remove_agent_data(no_data, "c").error(), "unknown path");
}

// Makes `dir`'s entries undeletable: by permissions, or for the superuser by the immutable flag.
std::optional<std::string> lock_directory(const fs::path& dir, bool lock) {
  if (::geteuid() != 0) {
    fs::permissions(dir, lock ? fs::perms(0500) : fs::perms(0755));
    return "Permission denied";
  }
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = lock ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done ? std::optional<std::string>("Operation not permitted") : std::nullopt;
}

TEST_F(CommandsTest, RemoveAgentDataFailureNamesTheSystemText) {
  const fs::path dir = *create_agent_dirs(t.app, "a");
  write_file(dir / "data" / "db", "x");
  auto text = lock_directory(dir / "data", true);
  if (!text) GTEST_SKIP() << "cannot make a directory undeletable here";
  auto result = remove_agent_data(t.app, "a");
  lock_directory(dir / "data", false);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "failed to remove agent data: " + *text);
  EXPECT_TRUE(fs::exists(dir / "data" / "db"));
}

TEST_F(CommandsTest, RemoveAgentDataStopsARunningDaemonFirst) {
  t.install_daemon();
  StderrCapture err;
  ASSERT_TRUE(start_agent_daemon(t.app, "run.1").has_value());
  const int pid = *t.registered_pid("run.1");
  ASSERT_TRUE(remove_agent_data(t.app, "run.1"));
  EXPECT_NE(err.text().find("[daemon:run_1] stopping (pid " + std::to_string(pid) + ")\n"),
            std::string::npos);
  EXPECT_EQ(t.registered_count(), 0u);
  EXPECT_FALSE(fs::exists(t.agent_dir("run_1")));
  EXPECT_TRUE(fs::is_directory(t.data / "workspace"));
  err.wait_for("[daemon:run_1] terminated:");
}

TEST_F(CommandsTest, StopAgentDaemonNeverFailsAndWritesOnce) {
  t.install_daemon();
  StderrCapture err;
  ASSERT_TRUE(start_agent_daemon(t.app, "s").has_value());
  ASSERT_TRUE(stop_agent_daemon(t.app, "s"));
  const std::string after_first = err.wait_for("[daemon:s] terminated:");
  EXPECT_EQ(test::count(after_first, "[daemon:s] stopping"), 1u);
  ASSERT_TRUE(stop_agent_daemon(t.app, "s"));
  EXPECT_EQ(test::count(err.text(), "[daemon:s] stopping"), 1u);
  EXPECT_EQ(stop_agent_daemon(t.app, "").error(), "agent id must not be empty");
  EXPECT_EQ(start_agent_daemon(t.app, "").error(), "agent id must not be empty");
}

TEST_F(CommandsTest, GetAgentDaemon) {
  EXPECT_EQ(get("never", std::chrono::seconds(1)).error(), "agent daemon is not running");
  EXPECT_EQ(get("", std::chrono::seconds(1)).error(), "agent id must not be empty");

  // Registered without a handle: running false at once, no probe.
  {
    std::lock_guard lock(t.manager.mutex);
    t.manager.daemons["bare"] = RegisteredDaemon{"ws://127.0.0.1:9/ws", "tok", std::nullopt, 9};
  }
  auto bare = get("bare", std::chrono::seconds(5));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(to_json(*bare), R"({"url":"ws://127.0.0.1:9/ws","token":"tok","running":false})");

  t.install_daemon();
  give_own_port("live");
  StderrCapture quiet;
  auto started = start_agent_daemon(t.app, "live");
  ASSERT_TRUE(started.has_value());
  const auto port =
      static_cast<std::uint16_t>(std::stoi(started->url.substr(std::string("ws://127.0.0.1:").size())));

  // Nothing answers on the daemon's port: not healthy once the wait is over.
  EXPECT_EQ(get("live", std::chrono::milliseconds(300)).error(), "daemon did not become healthy in time");

  // Something answers the probe there: the copied entry, running.
  test::HealthServer server({std::string("HTTP/1.0 200 OK\r\n\r\n{\"status\":\"ok\"}")}, port);
  auto healthy = get("live", std::chrono::seconds(30));
  ASSERT_TRUE(healthy.has_value()) << healthy.error();
  EXPECT_EQ(to_json(*healthy), to_json(*started));
  t.stop_quietly("live");
}

// The health wait ends as soon as the daemon ends, and a daemon that has ended is answered at once: both
// say that it stopped, how, and what it last wrote to its error output.
TEST_F(CommandsTest, GetAgentDaemonSaysADaemonStoppedInsteadOfWaitingForIt) {
  // Runs until told (logs/quit), then writes its reason and exits, or is killed from outside.
  t.install_daemon(
      "echo \"$$\" > logs/pid\nwhile [ ! -e logs/quit ]; do sleep 0.05; done\n"
      "echo 'lost the configuration' >&2\nexit 5\n");
  StderrCapture quiet;
  struct Case {
    const char* id;
    bool kill;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"exits", false,
       "the agent's daemon stopped (exit code 5); the last lines of its error output:\nlost the "
       "configuration"},
      {"killed", true, "the agent's daemon stopped (killed by signal 9 (SIGKILL))."},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(start_agent_daemon(t.app, c.id).has_value()) << c.id;
    const fs::path logs = t.agent_dir(c.id) / "logs";
    ASSERT_TRUE(test::wait_until([&] { return !read_file(logs / "pid").empty(); })) << c.id;
    auto waiting = std::async(std::launch::async, [&] { return get(c.id, std::chrono::seconds(60)); });
    if (c.kill)
      ::kill(std::stoi(read_file(logs / "pid")), SIGKILL);
    else
      write_file(logs / "quit", "");
    // Within the 60-second wait: the end ended it.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.id;
    EXPECT_EQ(waiting.get().error(), c.error) << c.id;
    // Asked again, the same at once; the entry stays until a stop or a start replaces it.
    EXPECT_EQ(get(c.id, std::chrono::seconds(60)).error(), c.error) << c.id;
    EXPECT_TRUE(t.registered_pid(c.id).has_value()) << c.id;
  }
}

// A stop the app asked for during the health wait is no failure of the daemon's: it is simply not running.
TEST_F(CommandsTest, GetAgentDaemonAnswersNotRunningForADaemonStoppedDuringTheWait) {
  t.install_daemon();
  const std::uint16_t port = give_own_port("s");
  StderrCapture quiet;
  ASSERT_TRUE(start_agent_daemon(t.app, "s").has_value());
  // Something on the daemon's port answers every probe "not yet", so the wait is seen under way.
  test::HealthServer server({std::string("HTTP/1.0 503 Service Unavailable\r\n\r\n")}, port);
  auto waiting = std::async(std::launch::async, [&] { return get("s", std::chrono::seconds(60)); });
  ASSERT_TRUE(test::wait_until([&] { return !server.requests().empty(); }));
  ASSERT_TRUE(stop_agent_daemon(t.app, "s").has_value());
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(waiting.get().error(), "agent daemon is not running");
}

TEST_F(CommandsTest, SetBrowserHeadlessRecordsTheChoiceAndRestarts) {
  // Never started: the missing configuration is reported, nothing is started.
  auto never = set_browser_headless(t.app, "h", true);
  ASSERT_FALSE(never.has_value());
  EXPECT_EQ(never.error(), "No such file or directory");
  EXPECT_EQ(t.registered_count(), 0u);

  t.install_daemon();
  StderrCapture err;
  auto first = start_agent_daemon(t.app, "h");
  ASSERT_TRUE(first.has_value());
  const int old_pid = *t.registered_pid("h");
  const auto started_daemons = [&] {
    return test::lines_of(read_file(t.agent_dir("h") / "logs" / "pids")).size();
  };
  ASSERT_TRUE(test::wait_until([&] { return started_daemons() == 1; }));

  auto restarted = set_browser_headless(t.app, "h", true);
  ASSERT_TRUE(restarted.has_value()) << restarted.error();
  EXPECT_EQ(restarted->token, first->token);
  EXPECT_TRUE(restarted->running);
  // A second process (its pid may be the first one's again: pids are reused).
  EXPECT_TRUE(test::wait_until([&] { return started_daemons() == 2; }));
  EXPECT_NE(err.text().find("[daemon:h] stopping (pid " + std::to_string(old_pid) + ")\n"),
            std::string::npos);
  json doc = t.config_json("h");
  EXPECT_EQ(doc["daemon"]["browser_headless"], true);
  EXPECT_EQ(doc["daemon"]["mcp_servers"], json::array({playwright_mcp_server(true)}));

  // Not running: started by the command.
  t.stop_quietly("h");
  auto started = set_browser_headless(t.app, "h", false);
  ASSERT_TRUE(started.has_value());
  EXPECT_TRUE(t.registered_pid("h").has_value());
  EXPECT_EQ(t.config_json("h")["daemon"]["mcp_servers"][0]["args"].size(), 2u);

  // A configuration that does not parse: the daemon is left alone.
  const int running_pid = *t.registered_pid("h");
  write_file(t.config_of("h"), "{");
  EXPECT_NE(set_browser_headless(t.app, "h", true).error().find("parse error"), std::string::npos);
  EXPECT_EQ(t.registered_pid("h"), running_pid);
  EXPECT_EQ(set_browser_headless(t.app, "", true).error(), "agent id must not be empty");
  t.stop_quietly("h");
}

}  // namespace
}  // namespace zd
