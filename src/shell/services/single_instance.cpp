// The single-instance guard: the first launch listens on a per-user Unix socket; a later launch hands its
// arguments and working directory over that socket and exits.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "services/services.h"
#include "shell.h"

namespace zd {

namespace {

std::string socket_path(const std::string& identifier) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/" + identifier + ".sock";
  return "/tmp/" + identifier + "-" + std::to_string(::getuid()) + ".sock";
}

std::expected<sockaddr_un, std::string> address_of(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return std::unexpected("socket path too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

bool write_all(int fd, const std::string& data) {
  std::size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > (1u << 20)) break;  // a launch's arguments never come near this
  }
  return out;
}

// True when a running instance took the launch over.
bool hand_over(const sockaddr_un& addr, const std::vector<std::string>& args) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  nlohmann::json message = {{"args", args}, {"cwd", ec ? "" : cwd.string()}};
  bool sent = write_all(fd, message.dump());
  ::shutdown(fd, SHUT_WR);
  char ack = 0;
  bool acknowledged = sent && ::read(fd, &ack, 1) == 1;  // the running instance has it
  ::close(fd);
  return acknowledged;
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
    auto message = nlohmann::json::parse(read_all(client), nullptr, false);
    SecondLaunch launch;
    if (message.is_object()) {
      for (const auto& a : message.value("args", nlohmann::json::array()))
        if (a.is_string()) launch.args.push_back(a.get<std::string>());
      launch.cwd = message.value("cwd", "");
    }
    shell->backend().post([shell, launch = std::move(launch)] { shell->events().publish(launch); });
    (void)!::write(client, "1", 1);
    ::close(client);
  }
}

}  // namespace

Service single_instance_service(SecondInstanceHandler on_second_instance) {
  Service service;
  service.name = "single-instance";
  service.init = [on_second_instance](Shell& shell) -> std::expected<void, std::string> {
    const std::string path = socket_path(shell.context().identifier);
    auto addr = address_of(path);
    if (!addr) return std::unexpected(addr.error());
    if (hand_over(*addr, shell.launch_args())) std::exit(0);

    // Nobody answered: whatever socket file is there is stale.
    ::unlink(path.c_str());
    int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) return std::unexpected(std::string(std::strerror(errno)));
    if (::bind(server, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
        ::listen(server, 8) != 0) {
      std::string error = std::strerror(errno);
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
