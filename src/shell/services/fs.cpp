// File system: read_file answers the bytes of any path that the access table's scope allows and the
// user's account can read. The read runs on the worker pool so a large file does not stall the window.
#include "services/fs.h"

#include <fnmatch.h>

#include "services/services.h"
#include "shell.h"
#include "whole_file.h"

namespace zd {

namespace {
constexpr const char* kReadFileKey = "plugin:fs|read_file";

// The allowed patterns of the grant's scope, or none when the table gives read_file no scope.
std::vector<std::string> scope_of(const FrontendAccessTable& table) {
  auto grants = table.grants.find(kReadFileKey);
  if (grants == table.grants.end()) return {};
  for (const auto& grant : grants->second) {
    if (grant.scope.empty()) continue;
    auto allowed = table.scope_allow.find(grant.scope);
    if (allowed != table.scope_allow.end()) return allowed->second;
  }
  return {};
}
}  // namespace

std::string bytes_as_json_array(std::string_view bytes) {
  std::string json;
  json.reserve(bytes.size() * 4 + 2);
  json += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) json += ',';
    json += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  json += ']';
  return json;
}

bool path_in_scope(const std::vector<std::string>& allowed, const std::string& path) {
  for (const auto& pattern : allowed) {
    if (pattern == "**") return true;
    // "**" crosses directories: match it without FNM_PATHNAME; a lone "*" must not.
    int flags = pattern.find("**") != std::string::npos ? 0 : FNM_PATHNAME;
    if (::fnmatch(pattern.c_str(), path.c_str(), flags) == 0) return true;
  }
  return false;
}

Service fs_service() {
  Service service;
  service.name = "fs";
  service.commands["read_file"] = [](Shell& shell, Invocation& call) {
    auto path = arg_string(call, "path");
    if (!path) return call.responder.reject(path.error());
    if (path->empty()) return call.responder.reject(arg_error(call, "path", "expected a non-empty path"));
    if (!path_in_scope(scope_of(shell.context().access), *path))
      return call.responder.reject("forbidden path: " + *path + " is not in the allowed scope");
    shell.workers().spawn([responder = call.responder, path = *path] {
      auto bytes = read_whole_file(path);
      if (!bytes) return responder.reject(bytes.error());
      responder.resolve_raw(bytes_as_json_array(*bytes));
    });
  };
  return service;
}

}  // namespace zd
