/*
 * Serialises LocalDaemonInfo through an ordered JSON object, so the keys keep insertion order.
 */
#include "local_daemon_info.h"

#include <nlohmann/json.hpp>

namespace zd {

std::string to_json(const LocalDaemonInfo& info) {
  nlohmann::ordered_json out;
  out["url"] = info.url;
  out["token"] = info.token;
  out["running"] = info.running;
  return out.dump();
}

}  // namespace zd
