// The front-end access table: which shell service commands the window's pages may call.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

struct AccessGrant {
  std::vector<std::string> windows;  // window label patterns
  bool local_only = true;            // only pages of the application's own origin
  std::string scope;                 // optional scope id checked by the service
};

struct FrontendAccessTable {
  std::map<std::string, std::vector<AccessGrant>, std::less<>> grants;       // "plugin:SERVICE|COMMAND"
  std::map<std::string, std::vector<std::string>, std::less<>> scope_allow;  // scope id -> allowed paths
};

}  // namespace zd

#include <expected>

namespace zd {

// Reads the table from its JSON form (app-config/access.json).
FrontendAccessTable parse_access_table(std::string_view json_text);

// The grant that lets `window_label` call `key` from a page that is (or is not) the application's own;
// an error text when none does.
std::expected<const AccessGrant*, std::string> check_access(const FrontendAccessTable& table,
                                                            std::string_view key,
                                                            std::string_view window_label, bool local_page);

}  // namespace zd
