#include "opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

#include "error_text.h"
#include "process/spawn.h"

extern char** environ;

namespace zd {

namespace {
// The default scope, checked by hand: a backtracking expression engine recurses once per character and
// overflows the stack on a long address.
constexpr std::array<std::string_view, 4> kOpenSchemes = {"mailto:", "tel:", "http://", "https://"};

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

bool open_scope_allows(std::string_view address) {
  if (address.size() > kMaxOpenTargetBytes) return false;
  for (std::string_view scheme : kOpenSchemes) {
    if (!address.starts_with(scheme)) continue;
    // One word character, then any one character but a line break (the rest is anything).
    const std::string_view rest = address.substr(scheme.size());
    return rest.size() >= 2 && is_word_char(rest[0]) && rest[1] != '\n' && rest[1] != '\r';
  }
  return false;
}

std::optional<std::string> overlong_target(std::string_view target) {
  if (target.size() <= kMaxOpenTargetBytes) return std::nullopt;
  return "refused to open an address of " + std::to_string(target.size()) + " bytes: at most " +
         std::to_string(kMaxOpenTargetBytes) + " bytes can be opened";
}

std::expected<void, std::string> open_with_system(const std::string& target) {
  if (auto refused = overlong_target(target)) return std::unexpected(std::move(*refused));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  // Libraries of the application keep descriptors without close-on-exec (the web engine's random source).
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSID | default_signals_at_spawn(attr)));
  std::string prog = "xdg-open";
  std::string arg = target;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, "xdg-open", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return os_error(rc);
  // Not waited for by the caller; a detached reaper keeps it from lingering as a zombie.
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace zd
