// The desktop services that run registers, in order, and the core services built into the shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell.h"

namespace zd {

using SecondInstanceHandler =
    std::function<void(Shell&, const std::vector<std::string>& args, const std::string& cwd)>;

Service single_instance_service(SecondInstanceHandler on_second_instance);
Service store_service();
Service shell_service();  // child processes and the opener
Service dialog_service();
Service fs_service();
Service notification_service();
Service deep_link_service();
Service updater_service();
Service process_service();

// The nine services in registration order.
std::vector<Service> desktop_services(SecondInstanceHandler on_second_instance);

// Services every shell has: app, event, window, webview, path, image, menu, resources, tray.
std::vector<Service> core_services();

}  // namespace zd
