#include "registry.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "text.h"

namespace zd {

namespace {
// The "stopping" line, then the forced kill (which also closes the daemon's standard input).
void stop_logged(std::string_view agent_id, ChildProcess& child) {
  write_log_line("[daemon:" + sanitize_id(agent_id) + "] stopping (pid " + std::to_string(child.pid()) +
                 ")\n");
  child.kill();
}
}  // namespace

std::string to_json(const LocalDaemonInfo& info) {
  // Built by hand: the JSON library sorts object keys, and this record's key order is fixed.
  return "{\"url\":" + nlohmann::json(info.url).dump() + ",\"token\":" + nlohmann::json(info.token).dump() +
         ",\"running\":" + (info.running ? "true" : "false") + "}";
}

std::string sanitize_id(std::string_view agent_id) {
  std::string out;
  out.reserve(agent_id.size());
  // Walk characters so one non-ASCII character becomes one "_"; a byte that starts no well-formed
  // character is one "_" of its own, so the character after it is never swallowed.
  for (std::size_t i = 0; i < agent_id.size();) {
    auto c = static_cast<unsigned char>(agent_id[i]);
    std::size_t len = std::max<std::size_t>(utf8_char_length(agent_id, i), 1);
    bool keep =
        len == 1 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
    out.push_back(keep ? static_cast<char>(c) : '_');
    i += len;
  }
  return out;
}

void write_log_line(std::string_view line) {
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void stop_agent(const AppHandle& app, std::string_view agent_id) {
  auto& manager = app.state.get<DaemonManager>();
  std::lock_guard lock(manager.mutex);
  auto it = manager.daemons.find(std::string(agent_id));
  if (it == manager.daemons.end()) return;
  if (it->second.child) stop_logged(it->first, *it->second.child);
  manager.daemons.erase(it);
}

void stop_all(const AppHandle& app) {
  auto& manager = app.state.get<DaemonManager>();
  std::lock_guard lock(manager.mutex);
  for (auto& [id, inner] : manager.daemons) {
    std::optional<ChildProcess> child = std::exchange(inner.child, std::nullopt);
    if (child) stop_logged(id, *child);
  }
  manager.daemons.clear();
}

}  // namespace zd
