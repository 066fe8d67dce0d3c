// Services every shell has: app, event, window, and the granted core services that have no meaning for
// this single-window shell (webview, path, image, menu, resources, tray), whose commands answer "not
// supported on this platform".
#pragma once

#include <vector>

#include "service.h"

namespace zd {

std::vector<Service> core_services();

}  // namespace zd
