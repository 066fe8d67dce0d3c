#include "process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <thread>

#include "error_text.h"
#include "process/protocol.h"
#include "process/spawn.h"
#include "process/supervisor_link.h"
#include "unique_fd.h"

namespace zd {

struct ChildState {
  pid_t pid = -1;  // the child's
  // A pidfd of the child, when the kernel offers one (Linux 5.3 and later): it names this process and no
  // other, so a kill through it never meets a reused pid, and it says when the child has ended.
  Fd pidfd;
  std::mutex mutex;
  bool ended = false;  // the supervisor reported the child's end (under the mutex)
};

namespace {

std::expected<std::pair<Fd, Fd>, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return os_error(errno);
  auto read_end = out_of_the_way(Fd(fds[0]));
  auto write_end = out_of_the_way(Fd(fds[1]));
  if (!read_end) return std::unexpected(read_end.error());
  if (!write_end) return std::unexpected(write_end.error());
  return std::pair{std::move(*read_end), std::move(*write_end)};
}

// The control channel: a socket pair, so that a write to a supervisor that is gone fails with EPIPE
// rather than raising SIGPIPE (MSG_NOSIGNAL), whatever the process does with that signal.
std::expected<std::pair<Fd, Fd>, std::string> make_control() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return os_error(errno);
  auto supervisor_end = out_of_the_way(Fd(fds[0]));
  auto own_end = out_of_the_way(Fd(fds[1]));
  if (!supervisor_end) return std::unexpected(supervisor_end.error());
  if (!own_end) return std::unexpected(own_end.error());
  ::shutdown(supervisor_end->fd, SHUT_WR);
  return std::pair{std::move(*supervisor_end), std::move(*own_end)};
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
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

// SIGKILL to the child through its pidfd: never to another process, whether or not its exit was collected.
void kill_child(const ChildState& state) {
  if (state.pidfd.fd >= 0) (void)::syscall(SYS_pidfd_send_signal, state.pidfd.fd, SIGKILL, nullptr, 0);
}

// One line of the supervisor's status: its kind and number.
struct StatusLine {
  char kind = 0;
  long value = 0;
};

std::optional<StatusLine> parse_status(std::string_view line) {
  if (line.size() < 2) return std::nullopt;
  StatusLine parsed{line[0], 0};
  const auto [end, ec] = std::from_chars(line.data() + 1, line.data() + line.size(), parsed.value);
  if (ec != std::errc() || end != line.data() + line.size()) return std::nullopt;
  return parsed;
}

// The supervisor's first answer, read a byte at a time so that nothing after it is taken from the pipe.
std::optional<StatusLine> read_first_status(int fd) {
  std::string line;
  for (char c = 0; line.size() < 32;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return std::nullopt;
    if (c == '\n') return parse_status(line);
    line += c;
  }
  return std::nullopt;
}

// What the supervisor reads first: the number of words and of environment entries, then each word (the
// program first), each entry and the working directory, NUL-ended.
std::string command_message(const SpawnOptions& options) {
  std::string message =
      std::to_string(options.args.size() + 1) + " " + std::to_string(options.env.size()) + "\n";
  const auto add = [&](std::string_view text) {
    message += text;
    message += '\0';
  };
  add(options.program.string());
  for (const auto& arg : options.args) add(arg);
  for (const auto& [name, value] : options.env) add(name + "=" + value);
  add(options.cwd.string());
  return message;
}

// The child watch: the child's output lines, and its end as the supervisor reports it, at once, even while
// a process it started still holds the pipes; their output keeps coming until the supervisor has ended
// them. Should the supervisor end without a report (killed from outside), the child is killed and
// reported without an exit code.
void watch_child(const std::shared_ptr<ChildState>& state, Fd out, Fd err, Fd status,
                 const EventSink& on_event) {
  OutputStream streams[2] = {{std::move(out), ChildEvent::Kind::Stdout, LineSplitter()},
                             {std::move(err), ChildEvent::Kind::Stderr, LineSplitter()}};
  bool reported = false;
  const auto report = [&](std::optional<int> code, std::optional<int> signal) {
    if (reported) return;
    reported = true;
    drain(streams, on_event);
    {
      std::lock_guard lock(state->mutex);
      state->ended = true;
    }
    on_event({ChildEvent::Kind::Terminated, {}, code, false, signal});
  };
  std::string pending;
  for (;;) {
    pollfd pfds[3];
    OutputStream* open[2];
    const int pipes = open_pipes(streams, pfds, open);
    int n = pipes;
    if (status.fd >= 0) pfds[n++] = {status.fd, POLLIN, 0};
    if (n == 0) break;
    if (::poll(pfds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    read_ready(pfds, open, pipes, on_event);
    if (status.fd < 0 || !(pfds[pipes].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[64];
    const ssize_t got = ::read(status.fd, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got > 0) {
      pending.append(buf, static_cast<std::size_t>(got));
      for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1)) {
        const auto line = parse_status(std::string_view(pending).substr(0, eol));
        if (line && line->kind == supervise::kExited) {
          const int wait_status = static_cast<int>(line->value);
          report(WIFEXITED(wait_status) ? std::optional(WEXITSTATUS(wait_status)) : std::nullopt,
                 WIFSIGNALED(wait_status) ? std::optional(WTERMSIG(wait_status)) : std::nullopt);
        }
      }
      continue;
    }
    status.reset();
    if (!reported) kill_child(*state);
    report(std::nullopt, SIGKILL);
  }
  report(std::nullopt, std::nullopt);
}

// The pipes of one spawn: the child's standard streams, and the supervisor's control and status.
struct SpawnPipes {
  std::pair<Fd, Fd> in, out, err, control, status;
};

std::expected<SpawnPipes, std::string> make_spawn_pipes(bool stdin_at_end) {
  SpawnPipes pipes;
  if (stdin_at_end) {
    // At its end from the start: the null device, read by the child alone.
    auto null = out_of_the_way(Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
    if (!null) return std::unexpected(null.error());
    pipes.in.first = std::move(*null);
  } else {
    auto in = make_pipe();
    if (!in) return std::unexpected(in.error());
    pipes.in = std::move(*in);
  }
  for (auto [pipe, make] : {std::pair{&pipes.out, &make_pipe}, std::pair{&pipes.err, &make_pipe},
                            std::pair{&pipes.control, &make_control}, std::pair{&pipes.status, &make_pipe}}) {
    auto made = make();
    if (!made) return std::unexpected(made.error());
    *pipe = std::move(*made);
  }
  return pipes;
}

}  // namespace

ChildProcess::ChildProcess(std::shared_ptr<ChildState> state, int stdin_fd, int control_fd)
    : state_(std::move(state)), stdin_fd_(stdin_fd), control_fd_(control_fd) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : state_(std::move(other.state_)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      control_fd_(std::exchange(other.control_fd_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    close_pipes();
    state_ = std::move(other.state_);
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
    control_fd_ = std::exchange(other.control_fd_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  close_pipes();
}

void ChildProcess::close_pipes() {
  if (stdin_fd_ >= 0) ::close(std::exchange(stdin_fd_, -1));
  if (control_fd_ >= 0) ::close(std::exchange(control_fd_, -1));
}

int ChildProcess::pid() const {
  return state_ ? state_->pid : -1;
}

bool ChildProcess::exited() const {
  if (!state_) return true;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->ended) return true;
  }
  // Ended but not yet reported (the watch thread may be held up): the kernel knows already.
  pollfd ended{state_->pidfd.fd, POLLIN, 0};
  return state_->pidfd.fd >= 0 && ::poll(&ended, 1, 0) > 0 && (ended.revents & POLLIN);
}

void ChildProcess::kill() {
  // The child at once; then the supervisor, told by the end of its control channel, ends everything the
  // child started.
  if (state_) kill_child(*state_);
  close_pipes();
}

std::expected<ChildProcess, std::string> spawn_child(const SpawnOptions& options,
                                                     std::function<void(const ChildEvent&)> on_event) {
  auto pipes = make_spawn_pipes(options.stdin_at_end);
  if (!pipes) return std::unexpected(pipes.error());
  const int handed[supervisors::kStartFdCount] = {pipes->in.first.fd, pipes->out.second.fd,
                                                  pipes->err.second.fd, pipes->control.first.fd,
                                                  pipes->status.second.fd};
  if (auto handed_over = hand_to_supervisors(handed); !handed_over)
    return std::unexpected(handed_over.error());
  // The supervisor's ends close here; the watch thread owns the output and status read ends.
  pipes->in.first.reset();
  pipes->out.second.reset();
  pipes->err.second.reset();
  pipes->control.first.reset();
  pipes->status.second.reset();

  const int control = pipes->control.second.fd;
  send_all(control, command_message(options));
  const auto first = read_first_status(pipes->status.first.fd);
  if (!first || first->kind != supervise::kStarted || first->value <= 0) {
    if (first && first->kind == supervise::kFailed) return os_error(static_cast<int>(first->value));
    return std::unexpected(std::string("the child's supervisor ended before it started the child"));
  }

  auto state = std::make_shared<ChildState>();
  state->pid = static_cast<pid_t>(first->value);
  // The supervisor collects nothing before this pidfd is made, so the pid is still the child's.
  state->pidfd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, state->pid, 0)));  // -1 on old kernels
  send_all(control, std::string_view(&supervise::kAck, 1));
  std::thread(watch_child, state, std::move(pipes->out.first), std::move(pipes->err.first),
              std::move(pipes->status.first), std::move(on_event))
      .detach();
  return ChildProcess(state, pipes->in.second.release(), pipes->control.second.release());
}

}  // namespace zd
