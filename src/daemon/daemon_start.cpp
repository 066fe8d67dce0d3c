#include "daemon_start.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "agent_dirs.h"
#include "agent_id.h"
#include "config_file.h"
#include "daemon_log.h"
#include "error_text.h"
#include "node_runtime.h"
#include "text.h"

namespace zd {

namespace {

namespace fs = std::filesystem;

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// A listener on 127.0.0.1:port with SO_REUSEADDR; 0 on success, else errno.
int listen_on(const Socket& s, std::uint16_t port) {
  if (s.fd() < 0) return errno;
  int one = 1;
  if (::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return errno;
  sockaddr_in addr = loopback(port);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return errno;
  if (::listen(s.fd(), 1) != 0) return errno;
  return 0;
}

// The system's choices come from its ephemeral range, which may hold a port reserved by another start whose
// daemon has not bound it yet.
constexpr int kFallbackAttempts = 64;

struct HeldPort {
  std::uint16_t port = 0;
  Socket socket;  // keeps the port while it is recorded
};

// A listener on a port the system chooses that `taken` does not refuse. Refused ones stay open meanwhile,
// so the system offers another each time.
template <typename Taken>
std::expected<HeldPort, std::string> hold_free_port(const Taken& taken) {
  std::vector<Socket> refused;
  for (int attempt = 0; attempt < kFallbackAttempts; ++attempt) {
    Socket s;
    if (int err = listen_on(s, 0)) return os_error(err);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return os_error(errno);
    const std::uint16_t port = ntohs(addr.sin_port);
    if (!taken(port)) return HeldPort{port, std::move(s)};
    refused.push_back(std::move(s));
  }
  return std::unexpected(std::string(kNoFreePort));
}

std::vector<std::pair<std::string, std::string>> daemon_environment(const AppHandle& app) {
  auto env = current_environment();
  std::erase_if(
      env, [](const auto& kv) { return kv.first == "PATH" || kv.first == "ZUDODURE_EXIT_WITH_PARENT_PID"; });
  env.emplace_back("ZUDODURE_EXIT_WITH_PARENT_PID", std::to_string(::getpid()));
  env.emplace_back("PATH", augmented_path(bundled_node_dir(app), app.node_install_dirs));
  return env;
}

std::string health_request(std::uint16_t port) {
  return "GET /health HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
}

// A health reply is a few hundred bytes: a peer that sends more is not a daemon answering the probe.
constexpr std::size_t kHealthReplyLimit = 64 * 1024;
// How long one read waits for data.
constexpr std::chrono::milliseconds kHealthReadWait = std::chrono::seconds(2);

// One attempt: true when the reply holds " 200" and "\"status\"". Reading ends with the reply, after
// kHealthReadWait without data, or at `read_until`, so a peer that trickles bytes cannot hold the probe;
// a reply larger than kHealthReplyLimit counts as no answer and is not kept.
bool probe_once(std::uint16_t port, std::chrono::steady_clock::time_point read_until) {
  Socket s;
  if (s.fd() < 0) return false;
  sockaddr_in addr = loopback(port);
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  const std::string request = health_request(port);
  for (std::size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(s.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buf[4096];
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(read_until - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) break;
    pollfd readable{s.fd(), POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(std::min(left, kHealthReadWait).count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t n = ::recv(s.fd(), buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (reply.size() + static_cast<std::size_t>(n) > kHealthReplyLimit) return false;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  if (!is_valid_utf8(reply)) return false;
  return reply.find(" 200") != std::string::npos && reply.find("\"status\"") != std::string::npos;
}

// A start, which the user waits for, probes oftener than get_agent_daemon's health wait.
constexpr std::chrono::milliseconds kStartProbePause{100};

}  // namespace

fs::path daemon_executable(const fs::path& resource_dir) {
  return resource_dir / "binaries" / "daemon" / "zudodure-daemon";
}

std::expected<std::uint16_t, std::string> reserve_port(DaemonManager& manager, ClaimedDirectory& claim,
                                                       std::uint16_t configured, const fs::path& agent_dir) {
  std::unique_lock lock(manager.mutex);
  const auto taken = [&](std::uint16_t port) { return port_in_use(manager, port); };
  // Port 0 would bind, yet no daemon can be reached at a url naming port 0: treat it as taken.
  if (configured != 0 && !taken(configured)) {
    Socket s;
    if (listen_on(s, configured) == 0) {
      claim.reserve_port(configured);
      return configured;
    }
  }
  auto held = hold_free_port(taken);
  if (!held) return std::unexpected(held.error());
  claim.reserve_port(held->port);
  lock.unlock();
  // Recorded while the socket still holds the port.
  if (auto recorded = set_configured_port(agent_dir, held->port); !recorded)
    return std::unexpected(recorded.error());
  return held->port;
}

std::function<void(const ChildEvent&)> relay_daemon_output(std::string tag,
                                                           std::shared_ptr<DaemonExit> exit) {
  return [tag = std::move(tag), exit = std::move(exit)](const ChildEvent& event) {
    switch (event.kind) {
      case ChildEvent::Kind::Stderr:
        exit->error_line(event.line, event.continues);
        [[fallthrough]];
      case ChildEvent::Kind::Stdout:
        write_log_line("[" + tag + "] " + utf8_lossy(event.line) +
                       (event.continues ? std::string(kLineContinues) : std::string()));
        break;
      case ChildEvent::Kind::Terminated:
        log_terminated(tag, event.exit_code);
        exit->ended(event.exit_code, event.signal);
        break;
    }
  };
}

std::expected<StartedDaemon, std::string> start_daemon_process(const AppHandle& app,
                                                               std::string_view agent_id,
                                                               ClaimedDirectory& claim) {
  auto dir = create_agent_dirs(app, agent_id);
  if (!dir) return std::unexpected(dir.error());
  if (!app.data_dir) return std::unexpected(app.data_dir.error());
  const fs::path shared_workspace = *app.data_dir / "workspace";
  std::error_code ec;
  fs::create_directories(shared_workspace, ec);
  if (ec) return std::unexpected(ec.message());

  auto config = ensure_config(*dir, shared_workspace);
  if (!config) return std::unexpected(config.error());
  auto port = reserve_port(app.daemons, claim, config->port, *dir);
  if (!port) return std::unexpected(port.error());

  if (!app.resource_dir) return std::unexpected(std::string(kExecutableNotFound));
  const fs::path program = daemon_executable(*app.resource_dir);
  if (!fs::exists(program, ec)) return std::unexpected(std::string(kExecutableNotFound));

  SpawnOptions options{
      program, {"serve", "--config", path_text(config_path(*dir))}, daemon_environment(app), *dir};
  auto exit = std::make_shared<DaemonExit>();
  auto child = spawn_child(options, relay_daemon_output(daemon_log_tag(agent_id), exit));
  if (!child) return std::unexpected("spawn failed: " + child.error());
  // A daemon that ends in its first moments (a configuration it refuses, a missing module) is a failed
  // start, said with its reason; the process is gone, and its handle goes with this answer.
  if (app.start_watch > std::chrono::milliseconds::zero() &&
      wait_for_daemon(*port, app.start_watch, kStartProbePause, exit.get()) == DaemonState::Ended)
    return std::unexpected(exit->stopped_text());
  return StartedDaemon{"ws://127.0.0.1:" + std::to_string(*port) + "/ws", std::move(config->token), *port,
                       std::move(*child), std::move(exit)};
}

std::expected<LocalDaemonInfo, std::string> start_agent(const AppHandle& app, std::string_view agent_id) {
  DaemonManager& manager = app.daemons;
  const std::string key(agent_id);
  std::unique_lock lock(manager.mutex);
  auto registered = [&]() -> const RegisteredDaemon* {
    auto it = manager.daemons.find(key);
    return it != manager.daemons.end() && it->second.child && !it->second.child->exited() ? &it->second
                                                                                          : nullptr;
  };
  // A start of the same agent under way registers its daemon first: wait and answer that one.
  manager.claim_released.wait(lock,
                              [&] { return registered() || !manager.claims.contains(sanitize_id(key)); });
  if (const RegisteredDaemon* found = registered()) return LocalDaemonInfo{found->url, found->token, true};
  if (auto other = directory_shared_with(manager, key)) return std::unexpected(directory_in_use(key, *other));
  // A daemon that has ended, though its relay may not have written the termination line yet, is no answer:
  // its entry goes, which also frees its port for the new one.
  manager.daemons.erase(key);

  ClaimedDirectory claim(manager, lock, key, /*starting=*/true);
  lock.unlock();
  auto started = start_daemon_process(app, agent_id, claim);
  lock.lock();
  const bool stop_requested = claim.release();
  if (!started) return std::unexpected(started.error());

  if (stop_requested) {
    // A stop arrived while the daemon was being started: it goes at once, as if the stop came after, and
    // the caller learns that nothing runs.
    stop_logged(key, started->child);
    return std::unexpected(std::string(kStoppedWhileStarting));
  }
  LocalDaemonInfo info{started->url, started->token, true};
  manager.daemons.insert_or_assign(
      key, RegisteredDaemon{std::move(started->url), std::move(started->token), std::move(started->child),
                            started->port, std::move(started->exit)});
  return info;
}

bool wait_healthy(std::uint16_t port, std::chrono::milliseconds timeout) {
  return wait_for_daemon(port, timeout, kHealthProbePause, nullptr) == DaemonState::Answered;
}

DaemonState wait_for_daemon(std::uint16_t port, std::chrono::milliseconds timeout,
                            std::chrono::milliseconds pause, const DaemonExit* exit) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (exit && exit->has_ended()) return DaemonState::Ended;
    if (std::chrono::steady_clock::now() >= deadline) return DaemonState::TimedOut;
    // An attempt begun just before the deadline still gets its full read wait.
    const auto read_until = std::max(deadline, std::chrono::steady_clock::now() + kHealthReadWait);
    // An end takes precedence over an answer: another program may have taken the port.
    if (probe_once(port, read_until))
      return exit && exit->has_ended() ? DaemonState::Ended : DaemonState::Answered;
    if (!exit)
      std::this_thread::sleep_for(pause);
    else if (exit->wait_ended(pause))
      return DaemonState::Ended;
  }
}

}  // namespace zd
