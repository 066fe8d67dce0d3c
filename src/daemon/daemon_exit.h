// How a daemon ended, and the last lines it wrote to its error output, as its output relay saw them. A
// start and get_agent_daemon answer with it as soon as the daemon has gone, instead of waiting for a
// daemon that can no longer answer; the user learns why it stopped rather than finding it on the
// application's standard error.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

// Every text that says a daemon has ended begins with this.
inline constexpr std::string_view kDaemonStopped = "the agent's daemon stopped";

// How many error lines are kept, and how many bytes of each: what a reader needs to see why, bounded
// whatever the daemon writes. Blank lines and stack frames (lines that begin with "at ") are left out: the
// reason stands above the frames, which would push it out (Node writes ten of them).
inline constexpr std::size_t kErrorTailLines = 10;
inline constexpr std::size_t kErrorLineBytes = 240;

// Written by the daemon's relay (on the child's watch thread), read by the start and the health wait.
class DaemonExit {
 public:
  // One line of standard error, with its terminator; `continues`: a piece of an overlong line, more follows.
  void error_line(std::string_view line, bool continues);
  void ended(std::optional<int> exit_code, std::optional<int> signal);

  bool has_ended() const;
  // Waits until the daemon has ended or `limit` has passed; true when it has ended.
  bool wait_ended(std::chrono::milliseconds limit) const;
  // kDaemonStopped, how it ended and its last error lines; meaningful once it has ended.
  std::string stopped_text() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<std::string> tail_;
  bool in_long_line_ = false;  // the pieces after an overlong line's first are dropped
  bool ended_ = false;
  std::optional<int> exit_code_;
  std::optional<int> signal_;
};

// "exit code 3", "killed by signal 9 (SIGKILL)".
std::string exit_status_text(std::optional<int> exit_code, std::optional<int> signal);

}  // namespace zd
