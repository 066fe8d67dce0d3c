// Starting processes: the pieces every spawn of the application shares, and its helper processes.
//
// The helpers (the daemons' supervisors, the relaunch guard) are the application's own executable started
// in a mode of its own (helper_main.h). The executable is opened once, as the process starts, and started
// through that descriptor: an update that replaces the file meanwhile changes nothing, each running version
// starts its own helpers, and nothing runs from memory (which hardened systems refuse, vm.memfd_noexec).
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "unique_fd.h"

namespace zd {

// Opens this process's own executable, once: call it first thing in main, before anything can replace
// the file. Later calls answer the same descriptor (-1 when it could not be opened).
int own_executable();

struct HelperStart {
  const char* name;               // the helper's mode, its argv[0] (helper_main.h)
  std::vector<std::string> args;  // its arguments after the mode
  std::vector<int> fds;           // handed over as descriptors 3, 4, ... in this order
  bool own_group = false;         // leads a process group of its own (out of reach of the terminal's Ctrl-C)
};

// Starts the application's executable as the helper `start.name`, with default signals, the application's
// standard streams and environment, and only the descriptors `start.fds` beside them. Its pid (a child of
// this process, for the caller to collect), or the operating system's error text.
std::expected<pid_t, std::string> start_helper(const HelperStart& start);

// A spawn moves the descriptors it hands over to small numbers (0, 1, 2, 3, ...) one after another; a
// source among those numbers would be overwritten by an earlier move. Answers `fd` at kFirstSourceFd or
// above (close-on-exec), where no move lands.
inline constexpr int kFirstSourceFd = 10;
std::expected<Fd, std::string> out_of_the_way(Fd fd);

// Makes a spawn start its program with every signal at its default action and none blocked. The application
// ignores some (SIGPIPE, for one, and SIGQUIT where a launcher ignored it), and an ignored signal stays
// ignored across exec: a daemon would then never die of a broken pipe, nor a shell it starts of Ctrl-\.
// Answers the flags that the caller adds to its own.
short default_signals_at_spawn(posix_spawnattr_t& attr);

// The null-ended list of pointers into `store` that exec and spawn take (argv, envp); valid while `store`
// is unchanged.
std::vector<char*> c_strings(std::vector<std::string>& store);

// The current process's environment as pairs.
std::vector<std::pair<std::string, std::string>> current_environment();

}  // namespace zd
