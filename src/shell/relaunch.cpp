#include "relaunch.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "error_text.h"
#include "process/protocol.h"
#include "process/spawn.h"
#include "process/supervisor_link.h"

namespace zd {

std::expected<Fd, std::string> start_update_guard(const GuardedUpdate& update) {
  const auto refused = [](const std::string& why) {
    return std::unexpected("the update's guard cannot be started: " + why);
  };
  // A socket pair rather than a pipe: a word to a guard that has gone raises no SIGPIPE here.
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return refused(error_text(errno));
  Fd own_end(ends[1]);
  auto guard_end = out_of_the_way(Fd(ends[0]));
  if (!guard_end) return refused(guard_end.error());
  std::vector<std::string> words = {update.installed.string(), update.previous.string(),
                                    update.undone.string(), update.version};
  words.insert(words.end(), update.args.begin(), update.args.end());
  const auto started = start_helper({helper::kRelaunchGuard, std::move(words), {guard_end->fd}});
  if (!started) return refused(started.error());
  // Its first part ends once the lasting part, which watches this process, is on its own.
  int status = 0;
  while (::waitpid(*started, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return refused("it ended at once");
  return own_end;
}

void relaunching(const Fd& channel) {
  const char word = relaunch_guard::kRelaunching;
  while (::send(channel.fd, &word, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

void relaunch(const std::filesystem::path& executable, const std::vector<std::string>& args) {
  end_supervisors();
  std::vector<std::string> words = {executable.string()};
  words.insert(words.end(), args.begin(), args.end());
  auto argv = c_strings(words);
  ::execv(words[0].c_str(), argv.data());
  std::perror("relaunch failed");
  std::_Exit(1);  // the guard, if there is one, starts the previous version
}

}  // namespace zd
