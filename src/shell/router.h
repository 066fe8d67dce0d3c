// Where a call from the page goes. "plugin:SERVICE|COMMAND" calls must pass the front-end access table
// (the calling window, and a page of the application's own origin) and then reach their service's command;
// every other name is for the application's own handler. The texts answered here are the bridge's own.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "access_table.h"
#include "invocation.h"
#include "service.h"

namespace zd {

inline constexpr std::string_view kNotSupported = "not supported on this platform";

// "command NAME not found".
std::string command_not_found(std::string_view name);

struct Route {
  const ServiceCommand* command = nullptr;  // a granted service command to run
  bool own = false;                         // not a service call: the application's own handler decides
  std::string refusal;                      // otherwise: the error text to answer
};

// Decides one call: a granted command of a registered service, the application's own handler, or a
// refusal (a malformed or ungranted service call, a call from another window or origin, or a granted
// command that no service carries out on this platform).
Route route_call(const FrontendAccessTable& access, std::string_view local_origin,
                 std::span<const Service> services, const Invocation& call);

}  // namespace zd
