/*
 * Starts the application's own executable as a helper, through a descriptor opened once, and
 * supplies the pieces every spawn shares: descriptors moved above the range a spawn remaps,
 * null-ended argv and envp arrays, default signal dispositions, and the environment as pairs.
 * start_helper depends on own_executable having opened the file and on out_of_the_way having
 * placed each handed descriptor.
 */
#include "spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "error_text.h"
#include "process/protocol.h"

extern char** environ;

namespace zd {

int own_executable() {
  // Held for the life of the process: the file it names may be replaced on disk, never this descriptor.
  static const int fd = [] {
    auto moved = out_of_the_way(Fd(::open("/proc/self/exe", O_PATH | O_CLOEXEC)));
    return moved ? moved->release() : -1;
  }();
  return fd;
}

std::expected<pid_t, std::string> start_helper(const HelperStart& start) {
  const int executable = own_executable();
  if (executable < 0) return std::unexpected(std::string("the application's executable cannot be opened"));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The sources are at kFirstSourceFd or above (out_of_the_way), where no move lands.
  int next = helper::kFirstHandedFd;
  // With fds {a, b}, a lands on 3 and b on 4, leaving next at 5 for the executable.
  for (int fd : start.fds) posix_spawn_file_actions_adddup2(&actions, fd, next++);
  // The executable comes last; the helper closes it first thing (helper_main.cpp).
  posix_spawn_file_actions_adddup2(&actions, executable, next);
  // The child keeps only its standard streams, the handed descriptors and the executable's copy,
  // and dup2 clears close-on-exec on each copy.
  posix_spawn_file_actions_addclosefrom_np(&actions, next + 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = default_signals_at_spawn(attr);
  if (start.own_group) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags = static_cast<short>(flags | POSIX_SPAWN_SETPGROUP);
  }
  posix_spawnattr_setflags(&attr, flags);
  std::vector<std::string> words = {start.name, helper::kModeFlag};
  words.insert(words.end(), start.args.begin(), start.args.end());
  auto argv = c_strings(words);
  // Resolved in the child after the file actions have run, so it names the copy placed at next:
  // the file opened at startup, whatever the path on disk now holds.
  const std::string path = "/proc/self/fd/" + std::to_string(next);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return os_error(rc);
  return pid;
}

std::expected<Fd, std::string> out_of_the_way(Fd fd) {
  if (fd.fd < 0) return os_error(errno);
  // A descriptor already at kFirstSourceFd or above comes back as it is.
  if (fd.fd >= kFirstSourceFd) return fd;
  // Takes the lowest free number at or above kFirstSourceFd, with close-on-exec set.
  Fd moved(::fcntl(fd.fd, F_DUPFD_CLOEXEC, kFirstSourceFd));
  if (moved.fd < 0) return os_error(errno);
  return moved;
}

std::vector<char*> c_strings(std::vector<std::string>& store) {
  std::vector<char*> out;
  out.reserve(store.size() + 1);
  for (auto& s : store) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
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
    // An entry without '=' is skipped. The split is at the first '=', so "A=b=c" gives ("A",
    // "b=c").
    if (eq == std::string_view::npos) continue;
    env.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return env;
}

}  // namespace zd
