// What /proc tells about a process: whether it still runs, and the session it belongs to.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace zd::test {

// The fields of /proc/<pid>/stat after the command name (which may hold spaces and parentheses), or none.
inline std::optional<std::string> stat_after_name(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  auto close_paren = line.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= line.size()) return std::nullopt;
  return line.substr(close_paren + 2);
}

// True while the process exists and is not a zombie.
inline bool process_alive(int pid) {
  auto fields = stat_after_name(pid);
  return fields && !fields->starts_with("Z");
}

// The process's parent, or none once it is gone.
inline std::optional<int> parent_pid(int pid) {
  auto fields = stat_after_name(pid);
  if (!fields) return std::nullopt;
  std::istringstream in(*fields);
  std::string state;
  int parent = 0;
  in >> state >> parent;
  if (!in) return std::nullopt;
  return parent;
}

// The process's name (its comm), or none once it is gone.
inline std::optional<std::string> process_name(int pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(comm, name)) return std::nullopt;
  return name;
}

// True once the process leads a session of its own (it called setsid), so signals to the group it was
// started in no longer reach it.
inline bool leads_own_session(int pid) {
  auto fields = stat_after_name(pid);
  if (!fields) return false;
  std::istringstream in(*fields);
  std::string state;
  int parent = 0, group = 0, session = 0;
  in >> state >> parent >> group >> session;
  return in && session == pid;
}

}  // namespace zd::test
