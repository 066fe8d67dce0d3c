// Test equipment for the daemon manager: temporary directories, environment overrides, standard-error
// capture, a recording opener, fake daemon executables and an application handle built around them.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent_id.h"
#include "app_handle.h"
#include "commands.h"
#include "config_file.h"
#include "process_state.h"
#include "registry.h"
#include "scoped_env.h"
#include "task_pool.h"
#include "temp_dir.h"
#include "text.h"
#include "whole_file.h"

namespace zd::test {

namespace fs = std::filesystem;

// Redirects file descriptor 2 into a file for the scope.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  std::string text() const {
    std::ifstream in(file_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Waits until the captured text holds `needle`; answers the text then.
  std::string wait_for(const std::string& needle,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    auto until = std::chrono::steady_clock::now() + limit;
    std::string t = text();
    while (t.find(needle) == std::string::npos && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      t = text();
    }
    return t;
  }

 private:
  TempDir dir_;
  fs::path file_ = dir_.path() / "stderr";
  int saved_ = -1;
};

inline std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size()))
    ++n;
  return n;
}

// The default limit is many times a quiet machine's time: under load a child process takes seconds to start.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline void write_file(const fs::path& file, const std::string& contents, fs::perms perms = fs::perms(0644)) {
  fs::create_directories(file.parent_path());
  // O_CLOEXEC (inside write_whole_file), so a concurrent spawn never inherits the write end of a script.
  if (!write_whole_file(file, contents)) std::abort();
  fs::permissions(file, perms);
}

inline std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

// A stand-in daemon: records its pid, arguments and environment in the agent directory's logs, prints one
// line, and waits for its standard input to close (a shell builtin, so a kill leaves no grandchild).
inline constexpr const char* kRecordingDaemon =
    "echo \"$$\" >> logs/pids\n"
    "printf '%s\\n' \"$@\" > logs/args\n"
    "printf '%s' \"$ZUDODURE_EXIT_WITH_PARENT_PID\" > logs/parent\n"
    "printf '%s' \"$PATH\" > logs/path\n"
    "pwd > logs/cwd\n"
    "echo listening\n"
    "read line\n";

class RecordingOpener {
 public:
  Opener opener() {
    return [state = state_](const std::string& target) -> std::expected<void, std::string> {
      std::lock_guard lock(state->mutex);
      state->targets.push_back(target);
      if (state->failure) return std::unexpected(*state->failure);
      return {};
    };
  }
  std::vector<std::string> targets() const {
    std::lock_guard lock(state_->mutex);
    return state_->targets;
  }
  void fail_with(std::string text) {
    std::lock_guard lock(state_->mutex);
    state_->failure = std::move(text);
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> targets;
    std::optional<std::string> failure;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Asks for the agent's daemon and waits for the answer, which the health wait may deliver from a pool
// thread; a lost answer fails the test instead of hanging it.
inline DaemonAnswer get_daemon_answer(const AppHandle& app, const std::string& id,
                                      std::chrono::milliseconds health_wait = kHealthWait) {
  auto promise = std::make_shared<std::promise<DaemonAnswer>>();
  auto future = promise->get_future();
  get_agent_daemon(
      app, id, [promise](DaemonAnswer a) { promise->set_value(std::move(a)); }, health_wait);
  if (future.wait_for(health_wait + std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer for " << id;
    return std::unexpected(std::string("no answer"));
  }
  return future.get();
}

// An application handle over a temporary data and resource directory, with its own registry and pools.
struct TestApp {
  TempDir temp;
  fs::path data = temp.path() / "data";
  fs::path resources = temp.path() / "resources";
  RecordingOpener opened;
  DaemonManager manager;
  TaskPool workers{4};
  TaskPool blocking{4};
  AppHandle app{manager, data, resources, workers, blocking, opened.opener()};

  // The recording daemons never answer the health probe: a start would watch each for the whole watch.
  // Tests of the watch set one.
  TestApp() {
    fs::create_directories(resources);
    app.start_watch = std::chrono::milliseconds::zero();
  }
  ~TestApp() {
    StderrCapture quiet;  // the stopping lines of whatever a test left running
    stop_all(app.daemons);
  }

  // Stops the agent and waits for its relay's termination line, keeping both lines off the test output.
  void stop_quietly(const std::string& id) {
    StderrCapture quiet;
    stop_agent(app.daemons, id);
    quiet.wait_for("[daemon:" + sanitize_id(id) + "] terminated:");
  }

  fs::path daemon_path() const { return resources / "binaries" / "daemon" / "zudodure-daemon"; }
  void install_daemon(const std::string& body = kRecordingDaemon) {
    write_file(daemon_path(), "#!/bin/sh\n" + body, fs::perms(0755));
  }
  fs::path agent_dir(const std::string& sanitized) const { return data / "agents" / sanitized; }
  fs::path config_of(const std::string& sanitized) const { return config_path(agent_dir(sanitized)); }
  nlohmann::json config_json(const std::string& sanitized) const {
    return nlohmann::json::parse(read_file(config_of(sanitized)));
  }

  std::optional<int> registered_pid(const std::string& id) {
    std::lock_guard lock(manager.mutex);
    auto it = manager.daemons.find(id);
    if (it == manager.daemons.end() || !it->second.child) return std::nullopt;
    return it->second.child->pid();
  }
  std::size_t registered_count() {
    std::lock_guard lock(manager.mutex);
    return manager.daemons.size();
  }
};

}  // namespace zd::test
