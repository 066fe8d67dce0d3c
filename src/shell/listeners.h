// The page's event listeners that the shell knows of (plugin:event|listen and unlisten), so services can
// tell whether an event would reach anyone. A new page starts with none.
#pragma once

#include <map>
#include <set>
#include <string>

namespace zd {

class ListenerRegistry {
 public:
  // A new listener id for `event`.
  long add(const std::string& event);
  void remove(const std::string& event, long id);
  bool has(const std::string& event) const;
  void clear() { by_event_.clear(); }

 private:
  std::map<std::string, std::set<long>, std::less<>> by_event_;
  long next_id_ = 1;
};

}  // namespace zd
