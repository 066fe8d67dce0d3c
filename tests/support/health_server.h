// A small TCP server on 127.0.0.1 that stands in for a daemon's health endpoint: it records each request
// and answers the n-th connection with the n-th reply (the last one repeats); a reply of none accepts
// the connection and never answers.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace zd::test {

class HealthServer {
 public:
  explicit HealthServer(std::vector<std::optional<std::string>> replies, std::uint16_t port = 0)
      : replies_(std::move(replies)) {
    auto listener = listen_on_loopback(port);
    listener_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
  }
  ~HealthServer() {
    stop_ = true;
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listener_);
  }
  HealthServer(const HealthServer&) = delete;
  HealthServer& operator=(const HealthServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    for (int fd; (fd = accept_next(listener_, stop_)) >= 0;) {
      std::string request = read_request_head(fd);
      std::optional<std::string> reply;
      {
        std::lock_guard lock(mutex_);
        reply = replies_[std::min(requests_.size(), replies_.size() - 1)];
        requests_.push_back(request);
      }
      if (!reply) {
        held_.push_back(fd);
        continue;
      }
      ::send(fd, reply->data(), reply->size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }

  std::vector<std::optional<std::string>> replies_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<int> held_;
  std::thread thread_;
};

// A port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace zd::test
