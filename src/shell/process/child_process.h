// Child processes for the daemon manager: start a program with arguments, environment and working
// directory; receive its output lines and its termination as events; read its pid; kill it. POSIX only,
// free of GTK.
//
// No child outlives its handle, nor the application, and neither does any process it starts, however it
// was started (in a session of its own, ignoring every polite signal), and whichever process is killed:
// each child is started by a supervisor of its own (supervise.cpp), a child subreaper to which every
// orphaned descendant of the child comes back, forked by the application's one zd-supervisors process
// (supervisor_link.h), the subreaper above them all. The supervisor ends the child and all its descendants
// when the handle kills it or is released, when the child ends by itself, and when the application ends in
// any way, even by SIGKILL (the kernel then closes the control channel that only the handle holds); the
// supervisors end what a killed supervisor leaves. The child sees only descriptors 0, 1 and 2.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "line_splitter.h"
#include "process/spawn.h"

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
// written) until the handle is released, and its supervisor's control channel. Killing is forced
// (SIGKILL), reaches the child through a pidfd (never a reused pid) and, through the supervisor, every
// process it started. Releasing the handle without a kill ends the child and those as well: its
// supervisor sees the end of its control channel.
class ChildProcess {
 public:
  // Moves hand the pipes over; a moved-from handle owns nothing.
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  int pid() const;
  // True once the child has ended, whether or not its end has been reported yet.
  bool exited() const;
  // Kills the process and everything it started, and releases the pipes.
  void kill();

 private:
  friend std::expected<ChildProcess, std::string> spawn_child(const SpawnOptions&,
                                                              std::function<void(const ChildEvent&)>);
  ChildProcess(std::shared_ptr<ChildState> state, int stdin_fd, int control_fd);
  void close_pipes();
  std::shared_ptr<ChildState> state_;
  int stdin_fd_ = -1;
  int control_fd_ = -1;
};

// Starts the program. `on_event` runs on the child's watch thread: output lines in order (a line longer than
// kMaxLineBytes in pieces), and exactly one Terminated event as soon as the process has ended (after the
// lines it wrote). Every process it started is ended then; lines they wrote meanwhile may follow the
// Terminated event. Fails with the operating system's error text.
std::expected<ChildProcess, std::string> spawn_child(const SpawnOptions& options,
                                                     std::function<void(const ChildEvent&)> on_event);

}  // namespace zd
