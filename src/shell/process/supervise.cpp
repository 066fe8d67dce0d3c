// The helper side of the daemons' supervision (protocol.h): zd-supervisors, one process per application,
// and one zd-supervise per child, forked from it.
//
// A supervisor starts its child, and ends the child and every process the child started, however they
// were started, when the application asks, when the application dies in any way, and when the child ends
// by itself. It is a child subreaper (PR_SET_CHILD_SUBREAPER): a process the child starts and leaves
// behind (one that starts a session of its own and ignores every polite signal, as a tool server that
// daemonises does) comes back to it rather than to init, so none escapes. To end them it kills its own
// children only (from /proc, those whose parent it is), collects them, and repeats with the orphans that
// come back, until it has no child left: it signals no process it has not yet collected, so never a
// reused pid.
//
// The supervisors are a subreaper too, above every supervisor: should a supervisor be killed, its child
// and whatever the child left come back to them, and they end those at once (the application reports the
// child ended, and kills it too). When the application's socket ends, they end everything.
//
// The process is the application's executable: forking one supervisor per child from a process that ran
// nothing but this keeps each small (its pages are shared with the supervisors'), where starting the
// executable anew would cost every child a full dynamic link. Single-threaded, so a forked supervisor may
// do anything.
#include "process/supervise.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "process/protocol.h"

namespace zd {

namespace {

using namespace supervise;

volatile sig_atomic_t g_stop = 0;  // a polite signal asked to end everything

void on_stop(int) {
  g_stop = 1;
}
void on_child(int) {}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void report(int fd, char kind, long value) {
  char line[32];
  const int n = std::snprintf(line, sizeof line, "%c%ld\n", kind, value);
  if (n > 0) (void)write_all(fd, line, static_cast<size_t>(n));
}

// SIGCHLD and the polite signals arrive only inside ppoll, so none is missed between a check and the
// wait. Answers the mask to wait with.
sigset_t handle_signals_in_waits() {
  constexpr int kHandled[] = {SIGCHLD, SIGTERM, SIGINT, SIGHUP};
  sigset_t handled, during_wait;
  sigemptyset(&handled);
  for (int sig : kHandled) sigaddset(&handled, sig);
  ::pthread_sigmask(SIG_BLOCK, &handled, &during_wait);
  for (int sig : kHandled) {
    struct sigaction action {};
    action.sa_handler = sig == SIGCHLD ? on_child : on_stop;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);  // the application may be gone when an end is reported
  return during_wait;
}

// The parent pid in /proc/PID/stat: the field after the state, after the last ')' (the name may hold any).
pid_t parent_of(const char* pid) {
  char path[300], text[512];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  const char* end = std::strrchr(text, ')');
  int parent = -1;
  char state = 0;
  if (end == nullptr || std::sscanf(end + 1, " %c %d", &state, &parent) != 2) return -1;
  return parent;
}

// SIGKILL to each child of this process but those `spared` names. None is collected yet (only this
// process collects them), so each pid is still theirs.
template <typename Spared>
void kill_children(Spared spared) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    const auto pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (parent_of(entry->d_name) == self && !spared(pid)) ::kill(pid, SIGKILL);
  }
  ::closedir(proc);
}

void kill_all_children() {
  kill_children([](pid_t) { return false; });
}

// ---- one supervisor -------------------------------------------------------------------------------------

struct Command {
  char** words = nullptr;  // null-ended, the program first
  char** env = nullptr;    // null-ended
  const char* cwd = "";
};

// The command from the control channel, in one allocation that lives as long as the process. False when
// it cannot be read whole.
bool read_command(Command& command) {
  size_t size = 0, capacity = 4096, first = 0, scanned = 0;
  long words = -1, entries = -1, ended = 0;  // announced, and the strings complete so far
  char* text = static_cast<char*>(std::malloc(capacity));
  while (text != nullptr && (words < 0 || ended < words + entries + 1)) {
    if (size == capacity) {
      if (capacity >= kMaxCommandBytes) return false;
      capacity *= 2;
      char* grown = static_cast<char*>(std::realloc(text, capacity));
      if (grown == nullptr) return false;
      text = grown;
    }
    const ssize_t n = ::read(kControlFd, text + size, capacity - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    size += static_cast<size_t>(n);
    const void* line_end = words < 0 ? std::memchr(text, '\n', size) : nullptr;
    if (line_end != nullptr) {
      if (std::sscanf(text, "%ld %ld", &words, &entries) != 2) return false;
      first = scanned = static_cast<size_t>(static_cast<const char*>(line_end) - text) + 1;
      if (words <= 0 || words > (1 << 20) || entries < 0 || entries > (1 << 20)) return false;
    }
    if (words > 0)
      for (; scanned < size; ++scanned) ended += text[scanned] == '\0';
  }
  if (text == nullptr) return false;
  command.words = static_cast<char**>(std::calloc(static_cast<size_t>(words) + 1, sizeof(char*)));
  command.env = static_cast<char**>(std::calloc(static_cast<size_t>(entries) + 1, sizeof(char*)));
  if (command.words == nullptr || command.env == nullptr) return false;
  char* next = text + first;
  const auto take = [&] {
    char* taken = next;
    next += std::strlen(next) + 1;
    return taken;
  };
  for (long i = 0; i < words; ++i) command.words[i] = take();
  for (long i = 0; i < entries; ++i) command.env[i] = take();
  command.cwd = take();
  return true;
}

// Starts the command with the supervisor's standard streams, every signal at its default action and none
// blocked, and only descriptors 0, 1 and 2. The pid, or minus the errno.
pid_t start(const Command& command) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (command.cwd[0] != '\0') posix_spawn_file_actions_addchdir_np(&actions, command.cwd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, command.words[0], &actions, &attr, command.words, command.env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -rc;
}

struct Child {
  pid_t pid;
  bool reported = false;
};

// Collects every child that has ended without waiting; reports the child's end when it is among them.
void collect_ended(Child& child) {
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, WNOHANG);
    if (ended <= 0) return;
    if (ended == child.pid) {
      report(kStatusFd, kExited, status);
      child.reported = true;
    }
  }
}

// Ends every descendant: kills the children, collects one, and again, with the orphans that came back,
// until none is left. No descendant can be missed: a process is handed to its subreaper before its parent
// can be collected.
void end_descendants(Child& child) {
  for (;;) {
    kill_all_children();
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, 0);
    if (ended < 0) {
      if (errno == EINTR) continue;
      return;  // ECHILD: nothing is left
    }
    if (ended == child.pid && !child.reported) {
      report(kStatusFd, kExited, status);
      child.reported = true;
    }
    collect_ended(child);
  }
}

// The standard streams go to the child alone: the supervisor keeps none of its pipes open.
void let_go_of_standard_streams() {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
  ::close(null);
}

// A forked supervisor: `fds` (StartFds) become its 0, 1, 2 and its control and status; nothing else of
// the supervisors stays open, and no signal handling of theirs.
[[noreturn]] void supervise_one(const int (&fds)[supervisors::kStartFdCount]) {
  int high[supervisors::kStartFdCount];
  for (int i = 0; i < supervisors::kStartFdCount; ++i) high[i] = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 10);
  for (int i = 0; i < supervisors::kStartFdCount; ++i)
    if (high[i] < 0 || ::dup2(high[i], i) != i) ::_exit(1);  // StartFds follow 0, 1, 2, control, status
  static_assert(supervisors::kControl == kControlFd && supervisors::kStatus == kStatusFd);
  ::closefrom(kStatusFd + 1);
  ::fcntl(kControlFd, F_SETFD, FD_CLOEXEC);
  ::fcntl(kStatusFd, F_SETFD, FD_CLOEXEC);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  // It leads the child's process group, so that a terminal's signals to the application's miss them.
  ::setpgid(0, 0);
  ::prctl(PR_SET_NAME, "zd-supervise");
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    report(kStatusFd, kFailed, errno);
    ::_exit(1);
  }
  const sigset_t during_wait = handle_signals_in_waits();

  Command command;
  if (!read_command(command)) ::_exit(1);
  const pid_t started = start(command);
  if (started < 0) {
    report(kStatusFd, kFailed, -started);
    ::_exit(1);
  }
  Child child{started};
  let_go_of_standard_streams();
  report(kStatusFd, kStarted, started);
  // Nothing is collected before the application holds its pidfd of the child: until then the pid is
  // the child's for certain.
  char ack = 0;
  ssize_t got;
  while ((got = ::read(kControlFd, &ack, 1)) < 0 && errno == EINTR) {
  }
  bool ending = got != 1 || ack != kAck;
  while (!ending) {
    collect_ended(child);
    if (child.reported || g_stop) break;
    pollfd control{kControlFd, POLLIN, 0};
    if (::ppoll(&control, 1, nullptr, &during_wait) > 0) {
      char drained[64];
      const ssize_t n = ::read(kControlFd, drained, sizeof drained);
      ending = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
    }
  }
  end_descendants(child);
  ::_exit(0);
}

// ---- the supervisors ------------------------------------------------------------------------------------

// One message from the application: the descriptors of one child, all of them or none. Answers 0 at the
// socket's end (or an error that ends it), -1 for a message to pass over, 1 for a child to start.
int receive_start(int (&fds)[supervisors::kStartFdCount]) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 16)];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(supervisors::kSocketFd, &message, MSG_CMSG_CLOEXEC);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
  if (n <= 0) return 0;
  std::vector<int> got;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      got.push_back(fd);
    }
  }
  const bool whole = byte == supervisors::kStartOne && got.size() == supervisors::kStartFdCount &&
                     !(message.msg_flags & MSG_CTRUNC);
  if (whole)
    std::copy(got.begin(), got.end(), fds);
  else
    for (int fd : got) ::close(fd);
  return whole ? 1 : -1;
}

// Collects whatever has ended; a supervisor among them is forgotten.
void collect_supervisors(std::vector<pid_t>& supervisors) {
  for (;;) {
    const pid_t ended = ::waitpid(-1, nullptr, WNOHANG);
    if (ended <= 0) return;
    std::erase(supervisors, ended);
  }
}

// Kills everything, collects it, and again with what comes back, until no child is left.
void end_everything() {
  for (;;) {
    kill_all_children();
    const pid_t ended = ::waitpid(-1, nullptr, 0);
    if (ended < 0 && errno != EINTR) return;  // ECHILD
  }
}

}  // namespace

int supervisors_main() {
  ::prctl(PR_SET_NAME, helper::kSupervisors);
  ::mallopt(M_ARENA_MAX, 1);  // NOLINT(concurrency-mt-unsafe): its only thread, before anything allocates
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(supervisors::kSocketFd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
      type != SOCK_SEQPACKET)
    return 2;  // not started by the application
  ::fcntl(supervisors::kSocketFd, F_SETFD, FD_CLOEXEC);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return 1;
  const sigset_t during_wait = handle_signals_in_waits();
  std::vector<pid_t> supervisors;
  while (!g_stop) {
    collect_supervisors(supervisors);
    // Anything else among the children came back from a supervisor that was killed: its child and what
    // that left.
    kill_children([&](pid_t pid) { return std::ranges::find(supervisors, pid) != supervisors.end(); });
    pollfd socket{supervisors::kSocketFd, POLLIN, 0};
    if (::ppoll(&socket, 1, nullptr, &during_wait) <= 0) continue;
    int fds[supervisors::kStartFdCount];
    const int received = receive_start(fds);
    if (received == 0) break;
    if (received < 0) continue;
    const pid_t supervisor = ::fork();
    if (supervisor == 0) supervise_one(fds);
    if (supervisor < 0)
      report(fds[supervisors::kStatus], supervise::kFailed, errno);
    else
      supervisors.push_back(supervisor);
    for (int fd : fds) ::close(fd);
  }
  end_everything();
  return 0;
}

}  // namespace zd
