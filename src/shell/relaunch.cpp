#include "relaunch.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "process/protocol.h"
#include "process/spawn.h"
#include "process/supervisor_link.h"

namespace zd {

namespace {

// Starts the guard and waits until it has left this process's children (it forks and its first part
// ends). False when it could not be started: the relaunch then goes on unguarded.
bool start_guard(const std::filesystem::path& installed, const std::filesystem::path& previous,
                 const std::vector<std::string>& args) {
  std::vector<std::string> words = {installed.string(), previous.string()};
  words.insert(words.end(), args.begin(), args.end());
  const auto started = start_helper({helper::kRelaunchGuard, std::move(words), {}});
  if (!started) {
    std::fprintf(stderr, "the relaunch goes on without its guard: %s\n", started.error().c_str());
    return false;
  }
  const pid_t pid = *started;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void relaunch(const std::filesystem::path& installed, const std::filesystem::path& previous,
              const std::vector<std::string>& args) {
  end_supervisors();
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
