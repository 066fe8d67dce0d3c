// The supervisor of one child of the application (a daemon, `node --version`): it starts the child, and
// ends the child and every process the child started, however they were started, when the application
// asks, when the application dies in any way, and when the child ends by itself.
//
// It is a child subreaper (PR_SET_CHILD_SUBREAPER): a process the child starts and leaves behind (one
// that starts a session of its own and ignores every polite signal, as a tool server that daemonises
// does) comes back to it rather than to init, so none escapes. To end them it kills its own children only
// (from /proc, those whose parent it is), collects them, and repeats with the orphans that come back,
// until it has no child left: it signals no process it has not yet collected, so never a reused pid.
//
// A small program of its own, run from memory by the application (see helper_program.h): the code of a
// forked child of the multi-threaded application may only make async-signal-safe calls, and the
// application's own executable would cost about 10 MiB per child to start. The protocol is
// protocol.h. Only the C library is used.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "protocol.h"

extern char** environ;

namespace {

using namespace zd::supervise;

volatile sig_atomic_t g_stop = 0;  // a polite signal asked the supervisor to end everything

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

void report(char kind, long value) {
  char line[32];
  const int n = std::snprintf(line, sizeof line, "%c%ld\n", kind, value);
  if (n > 0) (void)write_all(kStatusFd, line, static_cast<size_t>(n));
}

// The command from the control channel: its words, NUL-ended, in one allocation that lives as long as the
// process; `words` gets the pointers, ended by a null one. False when it cannot be read whole.
bool read_command(char*** words) {
  size_t size = 0, capacity = 4096, first = 0, scanned = 0;
  long count = -1, ended = 0;  // the words announced, and those complete so far
  char* text = static_cast<char*>(std::malloc(capacity));
  while (text != nullptr && (count < 0 || ended < count)) {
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
    const void* line_end = count < 0 ? std::memchr(text, '\n', size) : nullptr;
    if (line_end != nullptr) {
      count = std::strtol(text, nullptr, 10);
      first = scanned = static_cast<size_t>(static_cast<const char*>(line_end) - text) + 1;
      if (count <= 0 || count > (1 << 20)) return false;
    }
    if (count > 0)
      for (; scanned < size; ++scanned) ended += text[scanned] == '\0';
  }
  if (text == nullptr) return false;
  auto** list = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
  if (list == nullptr) return false;
  char* word = text + first;
  for (long i = 0; i < count; ++i) {
    list[i] = word;
    word += std::strlen(word) + 1;
  }
  *words = list;
  return true;
}

// Starts the command with the supervisor's standard streams and environment, every signal at its default
// action and none blocked, and only descriptors 0, 1 and 2. The pid, or minus the errno.
pid_t start(char** words) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, words[0], &actions, &attr, words, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -rc;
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

// SIGKILL to each child of the supervisor. They are not collected yet (only this process collects them),
// so each pid is still theirs.
void kill_children() {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    if (parent_of(entry->d_name) == self) ::kill(static_cast<pid_t>(std::atol(entry->d_name)), SIGKILL);
  }
  ::closedir(proc);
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
      report(kExited, status);
      child.reported = true;
    }
  }
}

// Ends every descendant: kills the children, collects one, and again, with the orphans that came back,
// until none is left. No descendant can be missed: a process is handed to its subreaper before its parent
// can be collected.
void end_descendants(Child& child) {
  for (;;) {
    kill_children();
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, 0);
    if (ended < 0) {
      if (errno == EINTR) continue;
      return;  // ECHILD: nothing is left
    }
    if (ended == child.pid && !child.reported) {
      report(kExited, status);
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

}  // namespace

int main() {
  ::prctl(PR_SET_NAME, "zd-supervise");
  ::close(kImageFd);
  ::fcntl(kControlFd, F_SETFD, FD_CLOEXEC);
  ::fcntl(kStatusFd, F_SETFD, FD_CLOEXEC);
  ::signal(SIGPIPE, SIG_IGN);  // the application may be gone when the end is reported
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    report(kFailed, errno);
    return 1;
  }
  // SIGCHLD and the polite signals arrive only inside ppoll, so none is missed between a check and the
  // wait.
  constexpr int kHandled[] = {SIGCHLD, SIGTERM, SIGINT, SIGHUP};
  sigset_t handled, during_wait;
  sigemptyset(&handled);
  for (int sig : kHandled) sigaddset(&handled, sig);
  pthread_sigmask(SIG_BLOCK, &handled, &during_wait);
  for (int sig : kHandled) {
    struct sigaction action {};
    action.sa_handler = sig == SIGCHLD ? on_child : on_stop;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }

  char** command = nullptr;
  if (!read_command(&command)) return 1;
  const pid_t started = start(command);
  if (started < 0) {
    report(kFailed, -started);
    return 1;
  }
  Child child{started};
  let_go_of_standard_streams();
  report(kStarted, started);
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
  return 0;
}
