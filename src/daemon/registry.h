// The registry of running agent daemons: the only state the native side keeps between commands, and its
// mutex the only lock of the system's own. The lock guards the map, the claims and the ports they hold
// only; slow file work and process starts run outside it under a claim on the agent's directory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "daemon_exit.h"
#include "process/child_process.h"

namespace zd {

struct RegisteredDaemon {
  std::string url;                    // "ws://127.0.0.1:<port>/ws"
  std::string token;                  // daemon.auth_token at the time of the start
  std::optional<ChildProcess> child;  // the running daemon; owned by the entry
  std::uint16_t port = 0;
  // How the daemon ended and what it last wrote to its error output, once it has; its relay writes it.
  std::shared_ptr<const DaemonExit> exit = nullptr;
};

// Work under way in one agent directory without the lock: a start (directories, configuration, port
// probe, spawn) or the headless switch's write. Agent ids that sanitise alike share a directory, so
// claims are keyed by the sanitised id.
struct DirectoryClaim {
  std::string agent_id;         // as sent, of the command that holds the claim
  bool starting = false;        // a start, which a stop of the same id may cancel
  bool stop_requested = false;  // a stop came meanwhile: the started daemon is stopped at once
  // The port a start chose for its daemon (0: none yet). Until the daemon is registered with it, no other
  // start may choose it, though nothing listens on it yet.
  std::uint16_t reserved_port = 0;
};

struct DaemonManager {
  std::mutex mutex;
  std::condition_variable claim_released;
  std::unordered_map<std::string, RegisteredDaemon> daemons;  // keyed by the agent id exactly as sent
  std::unordered_map<std::string, DirectoryClaim> claims;     // keyed by the sanitised agent id
};

// With the lock held: whether a start of exactly this id is under way.
bool start_under_way(const DaemonManager& manager, std::string_view agent_id);

// With the lock held: whether a registered daemon has `port` or a start under way has reserved it.
bool port_in_use(const DaemonManager& manager, std::uint16_t port);

// With the lock held: the id of another registered agent whose directory this agent's id names too (ids
// that sanitise alike), or none. Two agents never share a directory: such a start or removal is refused
// with directory_in_use().
std::optional<std::string> directory_shared_with(const DaemonManager& manager, std::string_view agent_id);
std::string directory_in_use(std::string_view agent_id, std::string_view other);

// Holds a claim on the agent's directory from construction to release(). Constructed with the lock held
// (it waits, releasing the lock meanwhile, until the directory is free); released with the lock held. A
// claim left by an exception is released by the destructor, which then takes the lock itself.
class ClaimedDirectory {
 public:
  ClaimedDirectory(DaemonManager& manager, std::unique_lock<std::mutex>& held, std::string_view agent_id,
                   bool starting);
  ClaimedDirectory(const ClaimedDirectory&) = delete;
  ClaimedDirectory& operator=(const ClaimedDirectory&) = delete;
  ~ClaimedDirectory();
  // Ends the claim and wakes the waiters; true when a stop asked for the started daemon meanwhile.
  bool release();
  // With the lock held: reserves the port the start chose, until the claim ends.
  void reserve_port(std::uint16_t port);

 private:
  DaemonManager& manager_;
  std::string key_;
  bool held_ = true;
};

// Removes the entry keyed exactly by `agent_id` and kills its daemon without waiting; a start of that id
// under way stops its daemon as soon as it has started. Never fails.
void stop_agent(DaemonManager& manager, std::string_view agent_id);

// Kills every registered daemon without waiting and empties the registry; starts under way stop their
// daemons as soon as they have started. Never fails.
void stop_all(DaemonManager& manager);

// Writes the "stopping" line and kills the daemon (which also closes its standard input).
void stop_logged(std::string_view agent_id, ChildProcess& child);

}  // namespace zd
