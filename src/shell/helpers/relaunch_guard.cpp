// The guard of an installed update: the application starts it as soon as an update replaced its
// executable (relaunch.h). The update kept the replaced executable beside the new one; the new one, once
// started (its window open), removes it. Should the application's process end in any way while the
// replaced executable is still there (killed or crashed before its relaunch, or the new version crashed
// at once or could not be started at all), the guard puts the replaced executable back with the mode the
// installed file had, notes the update's version as undone, and, when the application was relaunching,
// starts it: an update never leaves an install that cannot start.
//
//   relaunch-guard INSTALLED PREVIOUS UNDONE VERSION [ARGUMENT...]
//
// It watches the application through a pidfd, made while the application waits for it (so of that
// process for certain), then leaves the application's children: the application collects it and goes
// on, and the guard's lasting part has init, or the session's subreaper, as its parent. The application's
// executable in the guard's mode (process/helper_main.h); its descriptor 3 is the application's channel
// (process/protocol.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "process/protocol.h"
#include "relaunch.h"

namespace {

using zd::relaunch_guard::after_wait;
using zd::relaunch_guard::kChannelFd;
using zd::relaunch_guard::kRelaunching;
using zd::relaunch_guard::Step;
constexpr int kPollMs = 100;

bool exists(const char* path) {
  struct stat st {};
  return ::lstat(path, &st) == 0 || errno != ENOENT;
}

// The replaced executable goes back in place of the new one, with the mode the installed file had (the
// install kept it as the user's alone).
bool put_back(const char* installed, const char* previous) {
  struct stat st {};
  if (::stat(installed, &st) == 0) ::chmod(previous, st.st_mode & 07777);
  return ::rename(previous, installed) == 0;
}

// Tells the next start which version was undone; it is gone once read.
void note_undone(const char* marker, const char* version) {
  const int fd = ::open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::size_t length = std::strlen(version);
  [[maybe_unused]] const ssize_t written = ::write(fd, version, length);
  ::close(fd);
}

// Until the application says it relaunches (true) or ends in any other way (false).
bool app_relaunches() {
  for (;;) {
    char byte = 0;
    const ssize_t n = ::read(kChannelFd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1 && byte == kRelaunching) return true;
    if (n <= 0) return false;
  }
}

}  // namespace

int zd::relaunch_guard_main(int argc, char** argv) {
  ::prctl(PR_SET_NAME, "zd-relaunch");
  if (argc < 5) return 2;
  const char* installed = argv[1];
  const char* previous = argv[2];
  const char* marker = argv[3];
  const char* version = argv[4];
  const int application = static_cast<int>(::syscall(SYS_pidfd_open, ::getppid(), 0));
  if (application < 0) {
    std::perror("relaunch guard: the application cannot be watched");
    return 1;
  }
  const pid_t lasting = ::fork();
  if (lasting < 0) return 1;
  if (lasting > 0) return 0;  // collected by the application, which then goes on

  const bool relaunch = app_relaunches();
  ::close(kChannelFd);
  if (relaunch) {
    // The same process goes on as the new version: watched until it has started, or has ended.
    for (;;) {
      pollfd ended{application, POLLIN, 0};
      const Step step = after_wait(::poll(&ended, 1, kPollMs), exists(previous));
      if (step == Step::Done) return 0;
      if (step == Step::PutBack) break;
    }
  } else if (!exists(previous)) {
    return 0;
  }
  std::fprintf(stderr, "the updated application did not start; putting the previous version back\n");
  if (!put_back(installed, previous)) {
    std::perror("relaunch guard: the previous version cannot be put back");
    return 1;
  }
  note_undone(marker, version);
  if (!relaunch) return 0;  // the application ended without asking to start again
  // Started as the application was: its path, its arguments, its environment and streams.
  argv[4] = argv[1];
  ::execv(installed, argv + 4);
  std::perror("relaunch guard: the previous version cannot be started");
  return 1;
}
