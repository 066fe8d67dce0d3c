// The notification service: desktop notifications on the session bus, whose reachability stands in for
// the permission the page asks for. Its page script replaces the page's Notification object.
#pragma once

#include "service.h"

namespace zd {

Service notification_service();

}  // namespace zd
