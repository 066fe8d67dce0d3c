#include "relaunch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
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

std::expected<Fd, std::string> start_update_guard(const GuardedUpdate& update) {
  const auto refused = [](const std::string& why) {
    return std::unexpected("the update's guard cannot be started: " + why);
  };
  auto image = helper_image(relaunch_guard_program());
  if (!image) return refused(image.error());
  // A socket pair rather than a pipe: a word to a guard that has gone raises no SIGPIPE here.
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return refused(error_text(errno));
  Fd read_end(ends[0]), write_end(ends[1]);
  // Out of the way of the moves below, so that no move overwrites a source.
  auto channel = out_of_the_way(std::move(read_end));
  if (!channel) return refused(channel.error());
  using relaunch_guard::kChannelFd;
  using relaunch_guard::kImageFd;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, image->fd, kImageFd);
  posix_spawn_file_actions_adddup2(&actions, channel->fd, kChannelFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kChannelFd + 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, default_signals_at_spawn(attr));
  std::vector<std::string> words = {relaunch_guard_program().name, update.installed.string(),
                                    update.previous.string(), update.undone.string(), update.version};
  words.insert(words.end(), update.args.begin(), update.args.end());
  auto argv = c_strings(words);
  const std::string path = helper_image_path(kImageFd);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return refused(error_text(rc));
  // Its first part ends once the lasting part, which watches this process, is on its own.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return refused("it ended at once");
  return write_end;
}

void relaunching(const Fd& channel) {
  const char word = relaunch_guard::kRelaunching;
  while (::send(channel.fd, &word, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

void relaunch(const std::filesystem::path& executable, const std::vector<std::string>& args) {
  std::vector<std::string> words = {executable.string()};
  words.insert(words.end(), args.begin(), args.end());
  auto argv = c_strings(words);
  ::execv(words[0].c_str(), argv.data());
  std::perror("relaunch failed");
  std::_Exit(1);  // the guard, if there is one, starts the previous version
}

}  // namespace zd
