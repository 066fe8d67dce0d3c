// What the daemon manager's operations get from the application: the registry, the path services, the two
// task pools, the system opener and where Node runtimes are usually installed. Free of GTK, so the daemon
// manager is tested headless with a handle of its own.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "opener.h"
#include "registry.h"
#include "task_pool.h"

namespace zd {

// How long a start watches its new daemon before answering (less when the daemon answers its health
// probe or ends sooner): a daemon that ends as it starts is then answered as stopped, never as running.
inline constexpr std::chrono::milliseconds kStartWatch = std::chrono::seconds(2);

struct AppHandle {
  DaemonManager& daemons;
  std::expected<std::filesystem::path, std::string> data_dir;      // application data directory
  std::expected<std::filesystem::path, std::string> resource_dir;  // where binaries/daemon/ lives
  TaskPool& workers;                                               // command bodies and other async tasks
  TaskPool& blocking;                                              // blocking jobs (the health wait)
  Opener opener;  // the system's default handler for paths and addresses
  // The fixed install locations searched for Node after PATH, before those under HOME.
  std::vector<std::filesystem::path> node_install_dirs = {"/usr/local/bin", "/opt/homebrew/bin", "/usr/bin"};
  // Zero: a start answers as soon as the daemon is spawned, without watching it.
  std::chrono::milliseconds start_watch = kStartWatch;
};

}  // namespace zd
