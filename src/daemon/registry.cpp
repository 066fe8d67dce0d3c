/*
 * Implements the registry's lock-held queries, the directory claim and the stop commands. Daemons
 * are keyed by the exact id and claims by the sanitised id, so each query sanitises before looking
 * in claims. A claim is created by waiting on claim_released until its key is free. A stop that
 * arrives during a start only sets stop_requested; the starter learns of it from release()'s
 * result.
 */
#include "registry.h"

#include "agent_id.h"
#include "daemon_log.h"

namespace zd {

bool start_under_way(const DaemonManager& manager, std::string_view agent_id) {
  auto it = manager.claims.find(sanitize_id(agent_id));
  // The exact-id check means a start of a different id that merely sanitises alike does not count.
  return it != manager.claims.end() && it->second.starting && it->second.agent_id == agent_id;
}

bool port_in_use(const DaemonManager& manager, std::uint16_t port) {
  for (const auto& [id, entry] : manager.daemons)
    if (entry.port == port) return true;
  for (const auto& [key, claim] : manager.claims)
    if (claim.reserved_port == port) return true;
  return false;
}

// Skips the agent's own entry. So "a/b" and "a_b", if they sanitise alike, are reported as sharing
// a directory, while the agent itself never is.
std::optional<std::string> directory_shared_with(const DaemonManager& manager, std::string_view agent_id) {
  const std::string directory = sanitize_id(agent_id);
  for (const auto& [id, entry] : manager.daemons)
    if (id != agent_id && sanitize_id(id) == directory) return id;
  return std::nullopt;
}

std::string directory_in_use(std::string_view agent_id, std::string_view other) {
  return "the agent directory \"" + sanitize_id(agent_id) + "\" is in use by the running agent \"" +
         std::string(other) + "\"";
}

ClaimedDirectory::ClaimedDirectory(DaemonManager& manager, std::unique_lock<std::mutex>& held,
                                   std::string_view agent_id, bool starting)
    : manager_(manager), key_(sanitize_id(agent_id)) {
  // The predicate is rechecked after every wakeup. All claims share one condition variable, so a
  // release of any key wakes this waiter, which sleeps again while its own key is still held.
  manager_.claim_released.wait(held, [&] { return !manager_.claims.contains(key_); });
  manager_.claims.emplace(key_, DirectoryClaim{std::string(agent_id), starting, false});
}

bool ClaimedDirectory::release() {
  // Cleared first so that the destructor never releases a second time.
  held_ = false;
  auto node = manager_.claims.extract(key_);
  manager_.claim_released.notify_all();
  // False when the claim had already gone or no stop arrived.
  return !node.empty() && node.mapped().stop_requested;
}

void ClaimedDirectory::reserve_port(std::uint16_t port) {
  // Does nothing when the claim is no longer in the map.
  if (auto it = manager_.claims.find(key_); it != manager_.claims.end()) it->second.reserved_port = port;
}

ClaimedDirectory::~ClaimedDirectory() {
  if (!held_) return;
  // The mutex is not recursive, so a claim must be released before it is destroyed on any path
  // where the thread already holds the lock.
  std::lock_guard lock(manager_.mutex);
  release();
}

void stop_logged(std::string_view agent_id, ChildProcess& child) {
  log_stopping(agent_id, child.pid());
  child.kill();
}

void stop_agent(DaemonManager& manager, std::string_view agent_id) {
  std::lock_guard lock(manager.mutex);
  if (auto claim = manager.claims.find(sanitize_id(agent_id));
      claim != manager.claims.end() && claim->second.starting && claim->second.agent_id == agent_id)
    claim->second.stop_requested = true;
  auto it = manager.daemons.find(std::string(agent_id));
  if (it == manager.daemons.end()) return;
  if (auto& child = it->second.child) stop_logged(it->first, *child);
  manager.daemons.erase(it);
}

void stop_all(DaemonManager& manager) {
  std::lock_guard lock(manager.mutex);
  for (auto& [key, claim] : manager.claims)
    if (claim.starting) claim.stop_requested = true;
  for (auto& [id, entry] : manager.daemons) {
    // Moving the child out leaves the entry empty before clear() destroys it.
    std::optional<ChildProcess> child = std::exchange(entry.child, std::nullopt);
    if (child) stop_logged(id, *child);
  }
  manager.daemons.clear();
}

}  // namespace zd
