// Child processes for the daemon manager: start a program with arguments, environment and working
// directory; receive its output lines and its termination as events; read its pid; kill it. POSIX only,
// free of GTK.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {

struct ChildEvent {
  enum class Kind { Stdout, Stderr, Terminated };
  Kind kind;
  std::string line;              // Stdout/Stderr: one line with its terminator (the last may lack it)
  std::optional<int> exit_code;  // Terminated: the exit status, or none when a signal ended it
};

struct SpawnOptions {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // the child's whole environment
  std::filesystem::path cwd;
};

struct ChildState;

// Owns a running child: its pid and the write end of its standard-input pipe, which stays open (and is
// never written) until the handle is released. Killing is forced (SIGKILL) and never signals a process
// whose exit has already been collected, so a reused pid is never hit.
class ChildProcess {
 public:
  // Moves hand the standard-input pipe over; a moved-from handle owns nothing.
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  int pid() const;
  // Kills the process (unless already reaped) and releases the standard-input pipe.
  void kill();

 private:
  friend std::expected<ChildProcess, std::string> spawn_child(const SpawnOptions&,
                                                              std::function<void(const ChildEvent&)>);
  explicit ChildProcess(std::shared_ptr<ChildState> state, int stdin_fd);
  std::shared_ptr<ChildState> state_;
  int stdin_fd_ = -1;
};

// Starts the program. `on_event` runs on the child's watch thread: output lines in order, and exactly one
// Terminated event as soon as the process has ended (after the lines it wrote); lines written afterwards by
// processes it left holding its output continue until those close. Fails with the operating system's
// error text.
std::expected<ChildProcess, std::string> spawn_child(const SpawnOptions& options,
                                                     std::function<void(const ChildEvent&)> on_event);

// The current process's environment as pairs.
std::vector<std::pair<std::string, std::string>> current_environment();

}  // namespace zd
