#include "relaunch.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "child_process.h"
#include "error_text.h"
#include "helper_program.h"
#include "helpers/protocol.h"

extern char** environ;

namespace zd {

namespace {

// Starts the guard and waits until it has left this process's children (it forks and its first part
// ends). False when it could not be started: the relaunch then goes on unguarded.
bool start_guard(const std::filesystem::path& installed, const std::filesystem::path& previous,
                 const std::vector<std::string>& args) {
  auto image = helper_image(relaunch_guard_program());
  if (!image) {
    std::fprintf(stderr, "the relaunch goes on without its guard: %s\n", image.error().c_str());
    return false;
  }
  using relaunch_guard::kImageFd;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, image->fd, kImageFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kImageFd + 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, default_signals_at_spawn(attr));
  std::vector<std::string> words = {relaunch_guard_program().name, installed.string(), previous.string()};
  words.insert(words.end(), args.begin(), args.end());
  auto argv = c_strings(words);
  const std::string path = helper_image_path(kImageFd);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "the relaunch goes on without its guard: %s\n", error_text(rc).c_str());
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void relaunch(const std::filesystem::path& installed, const std::filesystem::path& previous,
              const std::vector<std::string>& args) {
  std::error_code ec;
  if (std::filesystem::exists(previous, ec)) start_guard(installed, previous, args);
  std::vector<std::string> words = {installed.string()};
  words.insert(words.end(), args.begin(), args.end());
  auto argv = c_strings(words);
  ::execv(words[0].c_str(), argv.data());
  std::perror("relaunch failed");
  std::_Exit(1);  // the guard, if there is one, starts the previous version
}

}  // namespace zd
