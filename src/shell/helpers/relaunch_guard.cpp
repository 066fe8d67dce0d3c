// The guard of a relaunch after an update: the application starts it just before it starts the updated
// executable in its own place (relaunch.h). The update kept the replaced executable beside the new one;
// the new one, once started (its window open), removes it. Should the application's process end while
// the replaced executable is still there (the new one crashed at once, or could not be started at all),
// the guard puts the replaced executable back and starts it, so an update never leaves the user with no
// application.
//
//   relaunch-guard INSTALLED PREVIOUS [ARGUMENT...]
//
// It watches the application through a pidfd, made while the application waits for it (so of that
// process for certain), then leaves the application's children: the application collects it and goes
// on, and the guard's lasting part has init, or the session's subreaper, as its parent. The application's
// executable in the guard's mode (process/helper_main.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "relaunch.h"

namespace {

constexpr int kPollMs = 100;

bool exists(const char* path) {
  struct stat st {};
  return ::lstat(path, &st) == 0 || errno != ENOENT;
}

// The replaced executable goes back in place of the new one, with the mode the installed file had.
bool put_back(const char* installed, const char* previous) {
  struct stat st {};
  if (::stat(installed, &st) == 0) ::chmod(previous, st.st_mode & 07777);
  return ::rename(previous, installed) == 0;
}

}  // namespace

int zd::relaunch_guard_main(int argc, char** argv) {
  ::prctl(PR_SET_NAME, "zd-relaunch");
  if (argc < 3) return 2;
  const char* installed = argv[1];
  const char* previous = argv[2];
  const int application = static_cast<int>(::syscall(SYS_pidfd_open, ::getppid(), 0));
  if (application < 0) {
    std::perror("relaunch guard: the application cannot be watched");
    return 1;
  }
  const pid_t lasting = ::fork();
  if (lasting < 0) return 1;
  if (lasting > 0) return 0;  // collected by the application, which then starts the new executable

  for (;;) {
    if (!exists(previous)) return 0;  // the new executable started, or was put back already
    pollfd ended{application, POLLIN, 0};
    if (::poll(&ended, 1, kPollMs) <= 0) continue;
    if (!exists(previous)) return 0;
    std::fprintf(stderr, "the updated application did not start; putting the previous version back\n");
    if (!put_back(installed, previous)) {
      std::perror("relaunch guard: the previous version cannot be put back");
      return 1;
    }
    // Started as the application was: its path, its arguments, its environment and streams.
    argv[2] = argv[1];
    ::execv(installed, argv + 2);
    std::perror("relaunch guard: the previous version cannot be started");
    return 1;
  }
}
