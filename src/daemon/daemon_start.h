// Starting an agent's daemon on a free loopback port, relaying its output to standard error, and the
// health probe.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app_handle.h"
#include "daemon_exit.h"
#include "local_daemon_info.h"
#include "process/child_process.h"
#include "registry.h"

namespace zd {

inline constexpr std::string_view kExecutableNotFound =
    "daemon executable 'zudodure-daemon' not found in resources";

// <resource dir>/binaries/daemon/zudodure-daemon.
std::filesystem::path daemon_executable(const std::filesystem::path& resource_dir);

inline constexpr std::string_view kNoFreePort = "no free port on 127.0.0.1 for the daemon";

// A stop (of the agent, or of all at exit) came while the daemon was being started: the new daemon was
// stopped at once, so nothing runs.
inline constexpr std::string_view kStoppedWhileStarting = "agent daemon was stopped while it was starting";

// Makes sure the agent has a registered, running daemon and answers where to reach it. After the spawn it
// watches the daemon for up to app.start_watch: it answers as soon as the daemon answers its health probe,
// and a daemon that ends meanwhile is answered as stopped (kDaemonStopped, how it ended and its last error
// lines) and not registered; one that does neither is registered and answered as running, and the
// front-end's connection retries cover the rest of its start. The registry lock is held only to look up,
// claim the agent's directory, choose the port and register: the directories, the configuration and the spawn
// run under the claim, so starts of other agents, stops and queries go on meanwhile. A second start of the
// same agent waits for the first and answers its daemon; a start of another id whose directory a running
// agent uses is refused. A registered daemon that has ended is replaced by a new one. A stop that comes
// during the start stops the new daemon, and the start answers kStoppedWhileStarting.
std::expected<LocalDaemonInfo, std::string> start_agent(const AppHandle& app, std::string_view agent_id);

struct StartedDaemon {
  std::string url;
  std::string token;
  std::uint16_t port = 0;
  ChildProcess child;
  std::shared_ptr<const DaemonExit> exit;
};

// The slow part of a start, under `claim` and without the lock: directories, shared workspace,
// configuration and persona, port choice, executable check, spawn with its output relay, and the watch
// of the daemon's first moments.
std::expected<StartedDaemon, std::string> start_daemon_process(const AppHandle& app,
                                                               std::string_view agent_id,
                                                               ClaimedDirectory& claim);

// Chooses the daemon's port and reserves it in `claim`, under the lock, so two starts never choose one port
// though neither daemon listens yet: `configured` when no registered daemon or other start holds it and a
// listener can bind it on 127.0.0.1, else a port the system chooses, which is then written into the
// configuration file as daemon.port (after the lock, while a socket still holds the port).
std::expected<std::uint16_t, std::string> reserve_port(DaemonManager& manager, ClaimedDirectory& claim,
                                                       std::uint16_t configured,
                                                       const std::filesystem::path& agent_dir);

// Ends the log line of a piece of an overlong daemon line; the rest follows on the next log line.
inline constexpr std::string_view kLineContinues = " [continued]\n";

// The handler for one daemon's events: each output line as "[<tag>] <line>" (a piece of an overlong line
// ended by kLineContinues), and its termination line. Its error lines and how it ended go to `exit`.
std::function<void(const ChildEvent&)> relay_daemon_output(std::string tag, std::shared_ptr<DaemonExit> exit);

// Probes GET /health on 127.0.0.1:port until it answers or the time is up. Blocks the calling thread.
bool wait_healthy(std::uint16_t port, std::chrono::milliseconds timeout);

// What a wait for a daemon met first.
enum class DaemonState { Answered, Ended, TimedOut };

// The pause between two probes of the health wait.
inline constexpr std::chrono::milliseconds kHealthProbePause{400};

// Probes GET /health on 127.0.0.1:port, pausing `pause` between attempts, until it answers, the daemon
// has ended (with `exit`, which also cuts a pause short) or `timeout` has passed. Blocks the calling thread.
DaemonState wait_for_daemon(std::uint16_t port, std::chrono::milliseconds timeout,
                            std::chrono::milliseconds pause, const DaemonExit* exit);

}  // namespace zd
