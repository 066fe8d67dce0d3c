#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "error_text.h"

extern char** environ;

namespace zd {

struct ChildState {
  std::mutex mutex;
  pid_t pid = -1;
  // The child's process group: the watcher's pid. The watcher is collected only after the child, so while
  // the child's exit is not collected the number names this group and no other.
  pid_t group = -1;
  bool reaped = false;  // set under the mutex when the exit is collected; kill checks it under the same mutex
};

namespace {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int release() { return std::exchange(fd, -1); }
};

std::expected<std::pair<Fd, Fd>, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return os_error(errno);
  return std::pair{Fd(fds[0]), Fd(fds[1])};
}

// One output pipe of the child, cut into line events.
struct OutputStream {
  Fd fd;
  ChildEvent::Kind kind;
  LineSplitter lines;
};

using EventSink = std::function<void(const ChildEvent&)>;

// One read from a readable pipe; at its end the unterminated rest goes out and the pipe is closed.
void read_once(OutputStream& s, const EventSink& on_event) {
  char buf[8192];
  ssize_t got = ::read(s.fd.fd, buf, sizeof buf);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  const auto emit = [&](std::string text, bool continues) {
    on_event({s.kind, std::move(text), std::nullopt, continues});
  };
  if (got <= 0) {
    s.lines.finish(emit);
    s.fd.reset();
    return;
  }
  s.lines.feed(std::string_view(buf, static_cast<std::size_t>(got)), emit);
}

// The pipes still open, as poll entries in `pfds` with their streams in `open`; answers how many.
int open_pipes(OutputStream (&streams)[2], pollfd* pfds, OutputStream** open) {
  int n = 0;
  for (auto& s : streams)
    if (s.fd.fd >= 0) {
      pfds[n] = {s.fd.fd, POLLIN, 0};
      open[n++] = &s;
    }
  return n;
}

// One read from each pipe that poll reported.
void read_ready(const pollfd* pfds, OutputStream** open, int n, const EventSink& on_event) {
  for (int i = 0; i < n; ++i)
    if (pfds[i].revents & (POLLIN | POLLHUP | POLLERR)) read_once(*open[i], on_event);
}

// Reads whatever the pipes hold right now (what the child wrote before it ended), without waiting for
// writers that outlive it. Bounded, so a grandchild that keeps writing cannot hold the exit back.
void drain(OutputStream (&streams)[2], const EventSink& on_event) {
  for (int round = 0; round < 64; ++round) {
    pollfd pfds[2];
    OutputStream* open[2];
    const int n = open_pipes(streams, pfds, open);
    if (n == 0 || ::poll(pfds, n, 0) <= 0) return;
    read_ready(pfds, open, n, on_event);
  }
}

void collect(pid_t pid, int* status) {
  while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

// Once the child has ended: ends what is left of its group (processes it started, the watcher) and collects
// the exit, under the state's mutex, so a concurrent kill never meets a recycled pid; then the watcher.
void reap(ChildState& state, const EventSink& on_event) {
  siginfo_t ended{};
  while (::waitid(P_PID, static_cast<id_t>(state.pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  int status = 0;
  {
    std::lock_guard lock(state.mutex);
    ::kill(-state.group, SIGKILL);
    collect(state.pid, &status);
    state.reaped = true;
  }
  collect(state.group, nullptr);
  ChildEvent terminated{ChildEvent::Kind::Terminated, {}, std::nullopt};
  if (WIFEXITED(status)) terminated.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) terminated.signal = WTERMSIG(status);
  on_event(terminated);
}

// The child watch: polls both output pipes and, with a pidfd (readable once the process has ended), the
// process itself. When it ends, what it wrote is relayed, its exit collected and Terminated sent at once,
// even while a process it started still holds the pipes; their output keeps coming until they close.
// Without a pidfd (kernels before 5.3) the exit is collected once both pipes have ended.
void watch_child(const std::shared_ptr<ChildState>& state, Fd out, Fd err, Fd pidfd,
                 const EventSink& on_event) {
  OutputStream streams[2] = {{std::move(out), ChildEvent::Kind::Stdout, LineSplitter()},
                             {std::move(err), ChildEvent::Kind::Stderr, LineSplitter()}};
  bool reaped = false;
  for (;;) {
    pollfd pfds[3];
    OutputStream* open[2];
    const int pipes = open_pipes(streams, pfds, open);
    int n = pipes;
    if (pidfd.fd >= 0) pfds[n++] = {pidfd.fd, POLLIN, 0};
    if (n == 0) break;
    if (::poll(pfds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    read_ready(pfds, open, pipes, on_event);
    if (pidfd.fd >= 0 && (pfds[pipes].revents & (POLLIN | POLLHUP | POLLERR))) {
      drain(streams, on_event);
      reap(*state, on_event);
      reaped = true;
      pidfd.reset();
    }
  }
  if (!reaped) reap(*state, on_event);
}

// The file actions and attributes of one spawn, released on every path.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

// Default signals in the new process, which joins `group` (0: leads a group of its own).
struct SpawnAttributes {
  posix_spawnattr_t attr;
  explicit SpawnAttributes(pid_t group) {
    posix_spawnattr_init(&attr);
    const short signals = default_signals_at_spawn(attr);
    posix_spawnattr_setpgroup(&attr, group);
    posix_spawnattr_setflags(&attr, static_cast<short>(signals | POSIX_SPAWN_SETPGROUP));
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

std::vector<char*> c_strings(std::vector<std::string>& store) {
  std::vector<char*> out;
  out.reserve(store.size() + 1);
  for (auto& s : store) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Reads the child's pid from its input, then waits for the input's end, which comes only when the
// application closes the write end (a stop) or ends (the kernel closes it, however the application died);
// then kills the child, which may have left the group for a session of its own, and its process group.
constexpr const char* kWatchScript = "read -r child; while read -r _; do :; done; kill -KILL $child 0";

// Starts the watcher as the leader of a new process group, reading `input`; answers its pid, the group's id.
std::expected<pid_t, std::string> start_watcher(int input) {
  SpawnActions actions;
  posix_spawn_file_actions_adddup2(&actions.actions, input, 0);
  posix_spawn_file_actions_addopen(&actions.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions.actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions.actions, 3);
  SpawnAttributes attr(0);
  std::string sh = "/bin/sh", dash_c = "-c", script = kWatchScript;
  char* argv[] = {sh.data(), dash_c.data(), script.data(), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, sh.c_str(), &actions.actions, &attr.attr, argv, envp);
  if (rc != 0) return os_error(rc);
  return pid;
}

}  // namespace

ChildProcess::ChildProcess(std::shared_ptr<ChildState> state, int stdin_fd, int watcher_fd)
    : state_(std::move(state)), stdin_fd_(stdin_fd), watcher_fd_(watcher_fd) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : state_(std::move(other.state_)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      watcher_fd_(std::exchange(other.watcher_fd_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    close_pipes();
    state_ = std::move(other.state_);
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
    watcher_fd_ = std::exchange(other.watcher_fd_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  close_pipes();
}

void ChildProcess::close_pipes() {
  if (stdin_fd_ >= 0) ::close(std::exchange(stdin_fd_, -1));
  if (watcher_fd_ >= 0) ::close(std::exchange(watcher_fd_, -1));
}

int ChildProcess::pid() const {
  return state_ ? state_->pid : -1;
}

bool ChildProcess::exited() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  if (state_->reaped) return true;
  // Ended but not yet collected by the watch thread: the kernel knows already. Collection waits for the
  // mutex, so the pid asked about is still this child's.
  siginfo_t ended{};
  return ::waitid(P_PID, static_cast<id_t>(state_->pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         ended.si_pid == state_->pid;
}

void ChildProcess::kill() {
  if (state_) {
    std::lock_guard lock(state_->mutex);
    if (!state_->reaped) {
      // The child itself too: it may have left the group for a session of its own.
      ::kill(state_->pid, SIGKILL);
      ::kill(-state_->group, SIGKILL);
    }
  }
  close_pipes();
}

std::expected<ChildProcess, std::string> spawn_child(const SpawnOptions& options,
                                                     std::function<void(const ChildEvent&)> on_event) {
  std::pair<Fd, Fd> in;  // the child's standard input, unless it starts at its end
  if (!options.stdin_at_end) {
    auto made = make_pipe();
    if (!made) return std::unexpected(made.error());
    in = std::move(*made);
  }
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());
  auto watch = make_pipe();
  if (!watch) return std::unexpected(watch.error());

  auto watcher = start_watcher(watch->first.fd);
  if (!watcher) return std::unexpected(watcher.error());

  SpawnActions actions;
  if (options.stdin_at_end)
    posix_spawn_file_actions_addopen(&actions.actions, 0, "/dev/null", O_RDONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions.actions, in.first.fd, 0);
  posix_spawn_file_actions_adddup2(&actions.actions, out->second.fd, 1);
  posix_spawn_file_actions_adddup2(&actions.actions, err->second.fd, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions.actions, 3);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions.actions, options.cwd.c_str());
  SpawnAttributes attr(*watcher);

  std::vector<std::string> argv_store;
  argv_store.push_back(options.program.string());
  argv_store.insert(argv_store.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_store;
  env_store.reserve(options.env.size());
  for (const auto& [k, v] : options.env) env_store.push_back(k + "=" + v);
  auto argv = c_strings(argv_store);
  auto envp = c_strings(env_store);

  pid_t pid = -1;
  int rc =
      ::posix_spawn(&pid, options.program.c_str(), &actions.actions, &attr.attr, argv.data(), envp.data());
  if (rc != 0) {
    ::kill(-*watcher, SIGKILL);
    collect(*watcher, nullptr);
    return os_error(rc);
  }

  auto state = std::make_shared<ChildState>();
  state->pid = pid;
  state->group = *watcher;
  // The watcher learns whom to kill besides its group. Our read end is still open, so the write cannot
  // fail for want of a reader; a few bytes never block.
  const std::string child_line = std::to_string(pid) + "\n";
  (void)!::write(watch->second.fd, child_line.data(), child_line.size());
  // Our copies of the children's ends close here; the watch thread owns the output read ends.
  in.first.reset();
  out->second.reset();
  err->second.reset();
  watch->first.reset();
  Fd pidfd(
      static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));  // close-on-exec by itself; -1 on old kernels
  std::thread(watch_child, state, std::move(out->first), std::move(err->first), std::move(pidfd),
              std::move(on_event))
      .detach();
  return ChildProcess(state, in.second.release(), watch->second.release());
}

short default_signals_at_spawn(posix_spawnattr_t& attr) {
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  return POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
}

std::vector<std::pair<std::string, std::string>> current_environment() {
  std::vector<std::pair<std::string, std::string>> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    env.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return env;
}

}  // namespace zd
