// The single-instance guard: the first launch listens on a Unix socket in a directory private to the
// user; a later launch hands its arguments, working directory and activation token over that socket and
// exits. A socket or directory of another user is never trusted, so no one else can take the hand-over.
#include "services/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "services/services.h"
#include "shell.h"

namespace zd {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMessageLimit = 1u << 20;  // a launch's arguments never come near this

std::string os_error() {
  return std::strerror(errno);
}

std::expected<sockaddr_un, std::string> address_of(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof addr.sun_path)
    return std::unexpected("socket path too long: " + path.string());
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  return addr;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string read_bounded(int fd) {
  std::string out;
  char buf[4096];
  while (out.size() <= kMessageLimit) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// The guard's listener thread: takes each later launch's message, acknowledges it, and hands it to the
// main loop, where the second-launch handlers run.
void listen_forever(int server, Shell* shell) {
  for (;;) {
    int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    SecondLaunch launch = read_hand_over(read_bounded(client));
    shell->backend().post([shell, launch = std::move(launch)] { shell->events().publish(launch); });
    (void)!::write(client, "1", 1);
    ::close(client);
  }
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return value;
}

}  // namespace

std::expected<void, std::string> check_private_dir(const fs::path& dir, uid_t uid) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(dir.string() + ": " + os_error());
  if (!S_ISDIR(st.st_mode)) return std::unexpected(dir.string() + " is not a directory");
  if (st.st_uid != uid) return std::unexpected(dir.string() + " belongs to another user");
  if (st.st_mode & 077) return std::unexpected(dir.string() + " is open to other users");
  return {};
}

std::expected<fs::path, std::string> socket_dir(const std::string& identifier,
                                                const std::optional<std::string>& runtime_dir,
                                                const fs::path& temp_dir, uid_t uid) {
  if (runtime_dir && fs::path(*runtime_dir).is_absolute() && check_private_dir(*runtime_dir, uid))
    return fs::path(*runtime_dir);
  const fs::path dir = temp_dir / (identifier + "-" + std::to_string(uid));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected("cannot create " + dir.string() + ": " + os_error());
  struct stat st {};
  // Ours but too open (an older run, a changed umask): close it. Another user's: refuse it.
  if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077))
    ::chmod(dir.c_str(), 0700);
  if (auto trusted = check_private_dir(dir, uid); !trusted)
    return std::unexpected("refusing the single-instance directory: " + trusted.error());
  return dir;
}

std::expected<void, std::string> check_socket(const fs::path& path, uid_t uid) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(path.string() + ": " + os_error());
  }
  if (!S_ISSOCK(st.st_mode)) return std::unexpected("refusing " + path.string() + ": it is not a socket");
  if (st.st_uid != uid) return std::unexpected("refusing " + path.string() + ": it belongs to another user");
  return {};
}

std::string hand_over_message(const SecondLaunch& launch) {
  return nlohmann::json{
      {"args", launch.args}, {"cwd", launch.cwd}, {"activation_token", launch.activation_token}}
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

SecondLaunch read_hand_over(std::string_view message) {
  SecondLaunch launch;
  if (message.size() > kMessageLimit) return launch;
  auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (!parsed.is_object()) return launch;
  if (auto args = parsed.find("args"); args != parsed.end() && args->is_array())
    for (const auto& a : *args)
      if (a.is_string()) launch.args.push_back(a.get<std::string>());
  if (auto cwd = parsed.find("cwd"); cwd != parsed.end() && cwd->is_string())
    launch.cwd = cwd->get<std::string>();
  if (auto token = parsed.find("activation_token"); token != parsed.end() && token->is_string())
    launch.activation_token = token->get<std::string>();
  return launch;
}

SecondLaunch this_launch(const std::vector<std::string>& args) {
  SecondLaunch launch{args, {}, {}};
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  if (!ec) launch.cwd = cwd.string();
  launch.activation_token =
      environment("XDG_ACTIVATION_TOKEN").value_or(environment("DESKTOP_STARTUP_ID").value_or(""));
  return launch;
}

bool hand_over(const fs::path& socket, const SecondLaunch& launch) {
  auto addr = address_of(socket);
  if (!addr) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    ::close(fd);
    return false;
  }
  bool sent = write_all(fd, hand_over_message(launch));
  ::shutdown(fd, SHUT_WR);
  char ack = 0;
  bool acknowledged = sent && ::read(fd, &ack, 1) == 1;  // the running instance has it
  ::close(fd);
  return acknowledged;
}

Service single_instance_service(SecondInstanceHandler on_second_instance) {
  Service service;
  service.name = "single-instance";
  service.init = [on_second_instance](Shell& shell) -> std::expected<void, std::string> {
    const uid_t uid = ::getuid();
    std::error_code ec;
    auto dir = socket_dir(shell.context().identifier, environment("XDG_RUNTIME_DIR"),
                          fs::temp_directory_path(ec), uid);
    if (!dir) return std::unexpected(dir.error());
    const fs::path path = *dir / (shell.context().identifier + ".sock");
    if (auto trusted = check_socket(path, uid); !trusted) return std::unexpected(trusted.error());
    if (hand_over(path, this_launch(shell.launch_args()))) std::exit(0);

    // Nobody answered: the socket there, if any, is a stale one of ours.
    ::unlink(path.c_str());
    auto addr = address_of(path);
    if (!addr) return std::unexpected(addr.error());
    int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) return std::unexpected(os_error());
    if (::bind(server, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
        ::listen(server, 8) != 0) {
      std::string error = os_error();
      ::close(server);
      return std::unexpected(error);
    }
    ::chmod(path.c_str(), 0600);
    if (on_second_instance)
      shell.events().subscribe<SecondLaunch>(
          [&shell, on_second_instance](const SecondLaunch& launch) { on_second_instance(shell, launch); });
    std::thread(listen_forever, server, &shell).detach();
    return {};
  };
  return service;
}

}  // namespace zd
