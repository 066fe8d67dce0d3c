// The registry of running agent daemons: the only state the native side keeps between commands, and
// its mutex the only lock of the system's own.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app_handle.h"
#include "child_process.h"

namespace zd {

struct DaemonInner {
  std::string url;                    // "ws://127.0.0.1:<port>/ws"
  std::string token;                  // daemon.auth_token at the time of the start
  std::optional<ChildProcess> child;  // the running daemon; owned by the entry
  std::uint16_t port = 0;
};

struct DaemonManager {
  std::mutex mutex;
  std::unordered_map<std::string, DaemonInner> daemons;  // keyed by the agent id exactly as sent
};

struct LocalDaemonInfo {
  std::string url;
  std::string token;
  bool running = false;
};

// Compact JSON with the keys in the order url, token, running.
std::string to_json(const LocalDaemonInfo& info);

// Every character other than an ASCII letter, digit or "-" becomes "_", one for one.
std::string sanitize_id(std::string_view agent_id);

// Writes one line to standard error in a single write, so lines of different daemons never interleave.
void write_log_line(std::string_view line);

// Removes the entry keyed exactly by `agent_id` and kills its daemon without waiting. Never fails.
void stop_agent(const AppHandle& app, std::string_view agent_id);

// Kills every registered daemon without waiting and empties the registry. Never fails.
void stop_all(const AppHandle& app);

}  // namespace zd
