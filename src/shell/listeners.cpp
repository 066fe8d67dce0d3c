/*
 * Keeps listener ids per event name; ids come from a counter that only increases and that clear()
 * leaves as it is.
 */
#include "listeners.h"

namespace zd {

long ListenerRegistry::add(const std::string& event) {
  long id = next_id_++;
  by_event_[event].insert(id);
  return id;
}

void ListenerRegistry::remove(const std::string& event, long id) {
  auto it = by_event_.find(event);
  if (it == by_event_.end()) return;
  it->second.erase(id);
  // Erasing the emptied entry keeps has() true only while a listener remains.
  if (it->second.empty()) by_event_.erase(it);
}

bool ListenerRegistry::has(const std::string& event) const {
  return by_event_.contains(event);
}

}  // namespace zd
