/*
 * Decides where one page call goes, in a fixed order. The caller must first be the application's
 * own page in the main frame, or every name is refused. Names without the "plugin:" prefix go to
 * the application's own handler. A service name also needs a '|', an access grant, and a
 * registered service that carries the command. Every refusal has a null command and its text in
 * refusal.
 */
#include "router.h"

#include "page_guard.h"

namespace zd {

namespace {
constexpr std::string_view kServicePrefix = "plugin:";

Route refuse(std::string text) {
  return Route{nullptr, false, std::move(text)};
}
}  // namespace

std::string command_not_found(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

Route route_call(const FrontendAccessTable& access, std::string_view local_origin,
                 std::span<const Service> services, const Invocation& call) {
  const std::string_view name = call.name;
  // Every command, the application's own included, answers the application's own page in the main frame
  // only.
  if (!may_call_bridge(local_origin, call.caller)) return refuse(not_allowed_here(name, call.caller));
  if (!name.starts_with(kServicePrefix)) return Route{nullptr, true, {}};
  const auto bar = name.find('|');
  if (bar == std::string_view::npos) return refuse(command_not_found(name));
  auto granted =
      check_access(access, name, call.caller.window_label, is_local_page(local_origin, call.caller.page_url));
  if (!granted) return refuse(granted.error());

  // For "plugin:app|version", bar is 10, so service is the 3 characters from 7, "app", and command
  // is "version".
  const std::string_view service = name.substr(kServicePrefix.size(), bar - kServicePrefix.size());
  const std::string_view command = name.substr(bar + 1);
  for (const auto& s : services) {
    if (s.name != service) continue;
    auto it = s.commands.find(command);
    if (it != s.commands.end()) return Route{&it->second, false, {}};
  }
  return refuse(std::string(kNotSupported));
}

}  // namespace zd
