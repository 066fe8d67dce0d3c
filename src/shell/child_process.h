// Child processes for the daemon manager: start a program with arguments, environment and working
// directory; receive its output lines and its termination as events; read its pid; kill it. POSIX only,
// free of GTK.
//
// No child outlives its handle, nor the application, and neither do the processes it starts: each child
// runs in a process group of its own together with a watcher (a `/bin/sh` that knows the child's pid and
// reads a pipe whose write end only the handle holds). A kill ends the child and the whole group; so does
// the child's own exit, once it has been seen; and when the application ends in any way, even by SIGKILL,
// the kernel closes the pipe's write end and the watcher ends the child and the group. A child that leaves
// the group for a session of its own is still ended; what it starts there is its own. The child sees only
// descriptors 0, 1 and 2.
#pragma once

#include <spawn.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "line_splitter.h"

namespace zd {

struct ChildEvent {
  enum class Kind { Stdout, Stderr, Terminated };
  Kind kind;
  std::string line;              // Stdout/Stderr: one line with its terminator (the last may lack it)
  std::optional<int> exit_code;  // Terminated: the exit status, or none when a signal ended it
  bool continues = false;        // Stdout/Stderr: a piece of a line longer than kMaxLineBytes, more follows
  std::optional<int> signal = std::nullopt;  // Terminated: the signal that ended it, or none when it exited
};

struct SpawnOptions {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // the child's whole environment
  std::filesystem::path cwd;
  // Standard input at its end from the start (the null device) instead of the pipe the handle holds.
  bool stdin_at_end = false;
};

struct ChildState;

// Owns a running child: its pid, the write end of its standard-input pipe, which stays open (and is never
// written) until the handle is released, and that of its watcher's pipe. Killing is forced (SIGKILL), ends
// the child and its process group, and never signals once the child's exit has been collected, so a reused
// pid is never hit. Releasing the handle without a kill ends the child as well: its watcher sees the end
// of its pipe.
class ChildProcess {
 public:
  // Moves hand the pipes over; a moved-from handle owns nothing.
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  int pid() const;
  // True once the child has ended, whether or not the watch thread has collected its exit yet.
  bool exited() const;
  // Kills the process (unless already reaped) and releases the pipes.
  void kill();

 private:
  friend std::expected<ChildProcess, std::string> spawn_child(const SpawnOptions&,
                                                              std::function<void(const ChildEvent&)>);
  ChildProcess(std::shared_ptr<ChildState> state, int stdin_fd, int watcher_fd);
  void close_pipes();
  std::shared_ptr<ChildState> state_;
  int stdin_fd_ = -1;
  int watcher_fd_ = -1;
};

// Starts the program. `on_event` runs on the child's watch thread: output lines in order (a line longer than
// kMaxLineBytes in pieces), and exactly one Terminated event as soon as the process has ended (after the
// lines it wrote). What is left of its group is ended then; lines written afterwards by processes that left
// the group while holding its output continue until those close. Fails with the operating system's error
// text.
std::expected<ChildProcess, std::string> spawn_child(const SpawnOptions& options,
                                                     std::function<void(const ChildEvent&)> on_event);

// Makes a spawn start its program with every signal at its default action and none blocked. The application
// ignores some (SIGPIPE, for one, and SIGQUIT where a launcher ignored it), and an ignored signal stays
// ignored across exec: a daemon would then never die of a broken pipe, nor a shell it starts of Ctrl-\.
// Answers the flags that the caller adds to its own.
short default_signals_at_spawn(posix_spawnattr_t& attr);

// The current process's environment as pairs.
std::vector<std::pair<std::string, std::string>> current_environment();

}  // namespace zd
