// Where the front-end reaches an agent's daemon: the answer of start_agent_daemon, set_browser_headless
// and get_agent_daemon.
#pragma once

#include <string>

namespace zd {

struct LocalDaemonInfo {
  std::string url;
  std::string token;
  bool running = false;
};

// Compact JSON with the keys in the order url, token, running.
std::string to_json(const LocalDaemonInfo& info);

}  // namespace zd
