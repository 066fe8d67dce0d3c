// The single-instance guard: the first launch listens on a Unix socket in a directory private to the
// user; a later launch hands its arguments, working directory and activation token over that socket and
// exits. A socket or directory of another user is never trusted, so no one else can take the hand-over.
#include "services/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "error_text.h"
#include "services/services.h"
#include "shell.h"

namespace zd {

namespace fs = std::filesystem;

namespace {

// How long the running instance gives a later launch for its whole message: a client that connects and
// sends nothing, or a byte now and then, must not hold up the launches behind it.
constexpr std::chrono::milliseconds kClientWait = std::chrono::seconds(2);
// Launches read at the same time; one more drops the one that has waited longest.
constexpr std::size_t kClientsAtOnce = 16;

std::expected<sockaddr_un, std::string> address_of(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof addr.sun_path)
    return std::unexpected("socket path too long: " + path.string());
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  return addr;
}

// Reads and writes on `fd` give up after `wait` (connect on a Unix socket too).
void set_time_outs(int fd, std::chrono::milliseconds wait) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
  timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A later launch that is not taken over says why on standard error. Answers false: it is done with.
bool dropped(const std::string& why) {
  std::fprintf(stderr, "a later launch was not taken over: %s\n", why.c_str());
  return false;
}

// A later launch being read: its socket (closed with it), what it sent so far and when it must have ended.
class PendingLaunch {
 public:
  PendingLaunch(int fd, std::chrono::steady_clock::time_point deadline) : fd_(fd), deadline_(deadline) {}
  PendingLaunch(PendingLaunch&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), message_(std::move(other.message_)), deadline_(other.deadline_) {}
  PendingLaunch& operator=(PendingLaunch&& other) noexcept {
    std::swap(fd_, other.fd_);
    message_ = std::move(other.message_);
    deadline_ = other.deadline_;
    return *this;
  }
  ~PendingLaunch() {
    if (fd_ >= 0) ::close(fd_);
  }

  int fd() const { return fd_; }
  std::chrono::steady_clock::time_point deadline() const { return deadline_; }

  // Reads what the launch sent now; at the end of its stream the message goes to the main loop and is
  // confirmed. False once the launch is done with, taken over or dropped.
  bool read_some(Shell& shell) {
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n < 0) return dropped(error_text(errno));
    if (n > 0) {
      message_.append(buf, static_cast<std::size_t>(n));
      if (message_.size() > kHandOverLimit) return dropped("the launch's message is larger than 1 MiB");
      return true;
    }
    // A launch that found its message too large to send closes without a word.
    if (message_.empty()) return false;
    SecondLaunch launch = read_hand_over(message_);
    shell.backend().post([&shell, launch = std::move(launch)] { shell.events().publish(launch); });
    (void)!::send(fd_, "1", 1, MSG_NOSIGNAL);
    return false;
  }

 private:
  int fd_;
  std::string message_;
  std::chrono::steady_clock::time_point deadline_;
};

// The guard's listener thread: reads every later launch at the same time, each within kClientWait for its
// whole message, acknowledges it and hands it to the main loop, where the second-launch handlers run. A
// message that is too large or too slow is dropped. Ends when the listening socket is shut down.
void listen_forever(int server, Shell* shell) {
  std::vector<PendingLaunch> clients;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(clients, [&](const PendingLaunch& c) {
      if (c.deadline() > now) return false;
      dropped("the launch sent no complete message in time");
      return true;
    });
    std::vector<pollfd> fds = {{server, POLLIN, 0}};
    auto wait = std::chrono::milliseconds(-1);
    for (const auto& c : clients) {
      fds.push_back({c.fd(), POLLIN, 0});
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline() - now);
      if (wait.count() < 0 || left < wait) wait = left;
    }
    if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    for (std::size_t i = clients.size(); i-- > 0;)
      if (fds[i + 1].revents != 0 && !clients[i].read_some(*shell))
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) break;  // shut down as the application ends
    if (!(fds[0].revents & POLLIN)) continue;
    int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) {
      if (errno == EINVAL) break;
      // Interrupted, or out of descriptors or memory for a moment.
      if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (clients.size() >= kClientsAtOnce) {
      dropped("more launches wait than are read at once");
      clients.erase(clients.begin());
    }
    clients.emplace_back(client, std::chrono::steady_clock::now() + kClientWait);
  }
  ::close(server);
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return value;
}

}  // namespace

std::expected<void, std::string> check_private_dir(const fs::path& dir, uid_t uid) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(dir.string() + ": " + error_text(errno));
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
  fs::path dir = temp_dir / (identifier + "-" + std::to_string(uid));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected("cannot create " + dir.string() + ": " + error_text(errno));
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
    return std::unexpected(path.string() + ": " + error_text(errno));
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
  if (message.size() > kHandOverLimit) return launch;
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

std::expected<HandOver, std::string> hand_over(const fs::path& socket, const SecondLaunch& launch,
                                               std::chrono::milliseconds wait) {
  auto addr = address_of(socket);
  if (!addr) return std::unexpected(addr.error());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return os_error(errno);
  const std::unique_ptr<const int, void (*)(const int*)> closer(&fd, [](const int* f) { ::close(*f); });
  set_time_outs(fd, wait);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    // Nothing there, or a socket nobody listens on any more.
    if (errno == ENOENT || errno == ECONNREFUSED) return HandOver::NoInstance;
    return std::unexpected("the running instance does not answer: " + error_text(errno));
  }
  const std::string message = hand_over_message(launch);
  if (message.size() > kHandOverLimit)
    return std::unexpected("the launch's arguments are too large to hand over to the running instance (" +
                           std::to_string(message.size()) + " bytes; at most 1 MiB)");
  if (!write_all(fd, message))
    return std::unexpected("the running instance did not take the launch: " + error_text(errno));
  ::shutdown(fd, SHUT_WR);
  char ack = 0;
  ssize_t n;
  do n = ::read(fd, &ack, 1);
  while (n < 0 && errno == EINTR);
  if (n != 1 || ack != '1')
    return std::unexpected(std::string("the running instance did not confirm the launch"));
  return HandOver::Taken;
}

Service single_instance_service(SecondInstanceHandler on_second_instance) {
  Service service;
  service.name = "single-instance";
  service.init = [on_second_instance =
                      std::move(on_second_instance)](Shell& shell) -> std::expected<void, std::string> {
    const uid_t uid = ::getuid();
    std::error_code ec;
    auto dir = socket_dir(shell.context().identifier, environment("XDG_RUNTIME_DIR"),
                          fs::temp_directory_path(ec), uid);
    if (!dir) return std::unexpected(dir.error());
    const fs::path path = *dir / (shell.context().identifier + ".sock");
    if (auto trusted = check_socket(path, uid); !trusted) return std::unexpected(trusted.error());
    auto handed = hand_over(path, this_launch(shell.launch_args()));
    // exit is unsafe only beside another exit; services start on the main thread, the only one that ends
    // the process.
    if (handed && *handed == HandOver::Taken) std::exit(0);  // NOLINT(concurrency-mt-unsafe)
    if (!handed) {
      // Another instance holds the guard: this launch never takes its place.
      std::fprintf(stderr, "%s is already running; this launch ends: %s\n",
                   shell.context().product_name.c_str(), handed.error().c_str());
      std::exit(1);  // NOLINT(concurrency-mt-unsafe)
    }

    // Nobody listens: the socket there, if any, is a stale one of ours.
    ::unlink(path.c_str());
    auto addr = address_of(path);
    if (!addr) return std::unexpected(addr.error());
    int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) return os_error(errno);
    if (::bind(server, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
        ::listen(server, 8) != 0) {
      std::string error = error_text(errno);
      ::close(server);
      return std::unexpected(error);
    }
    ::chmod(path.c_str(), 0600);
    struct stat bound {};
    ::lstat(path.c_str(), &bound);
    // An ending instance takes no launch over (it would be lost): the listener stops and the socket goes,
    // so a launch during the shutdown starts afresh.
    shell.events().subscribe<ExitStarting>([server, path, inode = bound.st_ino](const ExitStarting&) {
      ::shutdown(server, SHUT_RDWR);
      struct stat now {};
      if (::lstat(path.c_str(), &now) == 0 && now.st_ino == inode) ::unlink(path.c_str());
    });
    if (on_second_instance)
      shell.events().subscribe<SecondLaunch>(
          [&shell, on_second_instance](const SecondLaunch& launch) { on_second_instance(shell, launch); });
    std::thread(listen_forever, server, &shell).detach();
    return {};
  };
  return service;
}

}  // namespace zd
