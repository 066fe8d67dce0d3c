/*
 * Answers the data and cache directories from the XDG variables or HOME, and the running
 * executable's path from the /proc/self/exe link, whose directory serves as the resource
 * directory. It also tests whether one path lies inside another, component by component. Each
 * lookup answers an error text instead of throwing.
 */
#include "paths.h"

#include <cstdlib>
#include <system_error>

namespace zd {

std::expected<std::filesystem::path, std::string> app_data_dir(const std::string& identifier) {
  // An unset, empty or relative XDG_DATA_HOME is passed over, so only an absolute one counts; HOME
  // is tried next.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / identifier;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / identifier;
  return std::unexpected(std::string("unknown path"));
}

std::expected<std::filesystem::path, std::string> app_cache_dir(const std::string& identifier) {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME");
      xdg && *xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / identifier;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".cache" / identifier;
  return std::unexpected(std::string("unknown path"));
}

std::expected<std::filesystem::path, std::string> executable_path() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return exe;
}

std::expected<std::filesystem::path, std::string> resource_dir() {
  auto exe = executable_path();
  if (!exe) return std::unexpected(exe.error());
  return exe->parent_path();
}

bool path_inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto i = inner.begin();
  // Steps through outer's components in step with inner's. For /a/b/c inside /a/b, "/", "a" and
  // "b" match and the loop ends with "c" left over, which counts as inside. For /a/agent-x in
  // /a/agent, "agent-x" differs from "agent", so the answer is false.
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty() && std::next(o) == outer.end()) break;  // a trailing "/" adds an empty last component
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace zd
