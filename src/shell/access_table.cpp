/*
 * Turns the access JSON into grants keyed by "plugin:SERVICE|COMMAND", then finds the first grant
 * that fits a call's window and origin. Every grant takes the document's single top-level window
 * label and local flag; scopes map ids to allowed paths.
 */
#include "access_table.h"

#include <nlohmann/json.hpp>

namespace zd {

FrontendAccessTable parse_access_table(std::string_view json_text) {
  auto doc = nlohmann::json::parse(json_text);
  FrontendAccessTable table;
  const std::string window = doc.at("window");
  const bool local = doc.at("local");
  // An entry is either a plain command string or an object with "command" and an optional "scope".
  // For example, {"fs":["read"]} gives the key "plugin:fs|read" with an empty scope.
  for (const auto& [service, commands] : doc.at("grants").items()) {
    for (const auto& c : commands) {
      std::string command = c.is_string() ? c.get<std::string>() : c.at("command").get<std::string>();
      std::string scope = c.is_object() ? c.value("scope", "") : "";
      table.grants["plugin:" + service + "|" + command].push_back({{window}, local, scope});
    }
  }
  for (const auto& [id, scope] : doc.at("scopes").items())
    for (const auto& entry : scope.at("allow")) table.scope_allow[id].push_back(entry.at("path"));
  return table;
}

std::expected<const AccessGrant*, std::string> check_access(const FrontendAccessTable& table,
                                                            std::string_view key,
                                                            std::string_view window_label, bool local_page) {
  auto it = table.grants.find(key);
  if (it == table.grants.end()) return std::unexpected(std::string(key) + " not allowed. Command not found");
  for (const auto& grant : it->second) {
    bool window_ok = false;
    // A window pattern matches only by exact equality with the label.
    for (const auto& pattern : grant.windows) window_ok = window_ok || pattern == window_label;
    if (!window_ok) continue;
    if (grant.local_only && !local_page) continue;
    return &grant;
  }
  // When the page is not the application's own, the origin error wins, even if no window matched
  // either.
  if (!local_page)
    return std::unexpected(std::string(key) +
                           " not allowed on this page: only the application's own pages may call it");
  return std::unexpected(std::string(key) + " not allowed for window " + std::string(window_label));
}

}  // namespace zd
