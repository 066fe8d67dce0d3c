// What the application does to signals, for one scope, and what a process sees of them.
#pragma once

#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>

namespace zd::test {

// The application ignores SIGPIPE; a launcher may leave SIGQUIT ignored and a signal blocked. This scope
// does the same on the calling thread and undoes it afterwards.
class IgnoredAndBlockedSignals {
 public:
  IgnoredAndBlockedSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old_pipe_);
    ::sigaction(SIGQUIT, &ignore, &old_quit_);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &old_mask_);
  }
  ~IgnoredAndBlockedSignals() {
    ::sigaction(SIGPIPE, &old_pipe_, nullptr);
    ::sigaction(SIGQUIT, &old_quit_, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  IgnoredAndBlockedSignals(const IgnoredAndBlockedSignals&) = delete;
  IgnoredAndBlockedSignals& operator=(const IgnoredAndBlockedSignals&) = delete;

 private:
  struct sigaction old_pipe_ {};
  struct sigaction old_quit_ {};
  sigset_t old_mask_{};
};

// The signals a process blocks and ignores, from its /proc status text ("blocked 10 ignored 3 13"), leaving
// out glibc's own real-time signals (below SIGRTMIN), which its posix_spawn always leaves ignored and which
// no program sends.
inline std::string signal_state_in(const std::string& proc_status) {
  std::istringstream status(proc_status);
  std::string line, state;
  while (std::getline(status, line)) {
    const bool blocked = line.starts_with("SigBlk:"), ignored = line.starts_with("SigIgn:");
    if (!blocked && !ignored) continue;
    state += blocked ? "blocked" : (state.empty() ? "ignored" : " ignored");
    const unsigned long long mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    for (int sig = 1; sig <= 64; ++sig)
      if ((mask >> (sig - 1) & 1) && (sig < 32 || sig >= SIGRTMIN)) state += " " + std::to_string(sig);
  }
  return state;
}

inline std::string signal_state(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::stringstream text;
  text << status.rdbuf();
  return signal_state_in(text.str());
}

// Nothing blocked or ignored.
inline const std::string kDefaultSignals = "blocked ignored";

}  // namespace zd::test
