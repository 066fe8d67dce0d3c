// A small HTTP server on 127.0.0.1 for download tests: each path answers a fixed status and body (and a
// Location for a redirect), with a Content-Length or (for `unknown_length`) without one, the body ending
// with the connection, at once or (`piece`, `pause`) a piece at a time, the head too when it is padded.
// Records the requested paths.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_listener.h"

namespace zd::test {

struct FileReply {
  // A constructor rather than an aggregate: most replies give only a status and a body.
  FileReply(int status = 200, std::string body = {}, bool unknown_length = false, std::string location = {})
      : status(status),
        body(std::move(body)),
        unknown_length(unknown_length),
        location(std::move(location)) {}
  int status;
  std::string body;
  bool unknown_length;
  std::string location;  // a redirect's target
  // The body `piece` bytes at a time with `pause` after each, until the client goes (0: all at once).
  std::size_t piece = 0;
  std::chrono::milliseconds pause{0};
  // The head, too, a piece at a time, after a header of `head_padding` filler bytes.
  std::size_t head_padding = 0;
};

class FileServer {
 public:
  FileServer() {
    auto listener = listen_on_loopback();
    listener_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
  }
  ~FileServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  void put(const std::string& path, FileReply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> requested() {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  void serve() {
    for (int fd; (fd = accept_next(listener_, stop_)) >= 0;) {
      answer(fd, path_of(read_request_head(fd)));
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  }
  void answer(int fd, const std::string& path) {
    FileReply reply{404, "not found", false};
    {
      std::lock_guard lock(mutex_);
      requested_.push_back(path);
      if (auto it = replies_.find(path); it != replies_.end()) reply = it->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nConnection: close\r\n";
    if (!reply.unknown_length) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
    if (reply.head_padding) head += "X-Padding: " + std::string(reply.head_padding, 'p') + "\r\n";
    head += "\r\n";
    if (!send_paced(fd, head, reply.head_padding ? reply.piece : 0, reply.pause)) return;
    send_paced(fd, reply.body, reply.piece, reply.pause);
  }
  // `data` in pieces of `piece` bytes (0: at once) with `pause` after each, until the server stops.
  bool send_paced(int fd, std::string_view data, std::size_t piece, std::chrono::milliseconds pause) {
    if (piece == 0) return send_all(fd, data);
    for (std::size_t at = 0; at < data.size() && !stop_; at += piece) {
      if (!send_all(fd, data.substr(at, piece))) return false;
      std::this_thread::sleep_for(pause);
    }
    return true;
  }
  static bool send_all(int fd, std::string_view data) {
    for (std::size_t sent = 0; sent < data.size();) {
      ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  static std::string path_of(const std::string& head) {
    auto start = head.find(' ');
    auto end = head.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos) return "";
    return head.substr(start + 1, end - start - 1);
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, FileReply> replies_;
  std::vector<std::string> requested_;
  std::thread thread_;
};

}  // namespace zd::test
