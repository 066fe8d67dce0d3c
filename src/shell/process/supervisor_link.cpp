#include "process/supervisor_link.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "error_text.h"
#include "process/spawn.h"
#include "unique_fd.h"

namespace zd {

namespace {

// The one supervisors process of this process. A forked copy of the application (the tests make some)
// starts its own: it must not share the parent's, whose end comes with the parent's.
struct Supervisors {
  std::mutex mutex;
  pid_t owner = -1;  // the process that started them
  pid_t pid = -1;
  Fd socket;
};

Supervisors& supervisors_of_this_process() {
  static Supervisors one;
  return one;
}

// Closes the socket, at which the supervisors end, and collects them when this process started them.
void end(Supervisors& s) {
  s.socket.reset();
  if (s.pid > 0 && s.owner == ::getpid())
    while (::waitpid(s.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  s.pid = -1;
}

std::expected<void, std::string> start(Supervisors& s) {
  end(s);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return os_error(errno);
  auto theirs = out_of_the_way(Fd(pair[0]));
  auto ours = out_of_the_way(Fd(pair[1]));
  if (!theirs) return std::unexpected(theirs.error());
  if (!ours) return std::unexpected(ours.error());
  auto pid = start_helper({helper::kSupervisors, {}, {theirs->fd}, /*own_group=*/true});
  if (!pid) return std::unexpected(pid.error());
  s.owner = ::getpid();
  s.pid = *pid;
  s.socket = std::move(*ours);
  return {};
}

bool send_fds(int socket, const int (&fds)[supervisors::kStartFdCount]) {
  char byte = supervisors::kStartOne;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof fds);
  std::memcpy(CMSG_DATA(c), fds, sizeof fds);
  for (;;) {
    const ssize_t n = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n == 1;
  }
}

}  // namespace

std::expected<void, std::string> hand_to_supervisors(const int (&fds)[supervisors::kStartFdCount]) {
  Supervisors& s = supervisors_of_this_process();
  std::lock_guard lock(s.mutex);
  if (s.owner != ::getpid() || s.socket.fd < 0) {
    if (auto started = start(s); !started) return started;
  }
  if (send_fds(s.socket.fd, fds)) return {};
  // Gone (killed from outside): new ones serve this child and the next.
  const int err = errno;
  if (err != EPIPE && err != ECONNRESET) return os_error(err);
  if (auto started = start(s); !started) return started;
  if (send_fds(s.socket.fd, fds)) return {};
  return os_error(errno);
}

void end_supervisors() {
  Supervisors& s = supervisors_of_this_process();
  std::lock_guard lock(s.mutex);
  end(s);
}

}  // namespace zd
