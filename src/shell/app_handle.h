// What command bodies and handlers get from the shell: shared state, the path services, the two task
// pools and the system opener. Free of GTK, so the daemon manager is tested headless with its own handle.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "opener.h"
#include "shared_state.h"
#include "task_pool.h"

namespace zd {

struct AppHandle {
  SharedState& state;
  std::expected<std::filesystem::path, std::string> data_dir;      // application data directory
  std::expected<std::filesystem::path, std::string> resource_dir;  // where binaries/daemon/ lives
  TaskPool& workers;                                               // command bodies and other async tasks
  TaskPool& blocking;                                              // blocking jobs (the health wait)
  Opener opener;  // the system's default handler for paths and addresses
};

}  // namespace zd
