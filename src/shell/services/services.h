// The portable desktop services that run registers. What they ask of the platform (dialogs, desktop
// notifications, the window) goes through the Backend.
#pragma once

#include <functional>

#include "event_hub.h"
#include "service.h"

namespace zd {

// Called on the main thread when a later launch has handed over to this one.
using SecondInstanceHandler = std::function<void(Shell&, const SecondLaunch&)>;

Service single_instance_service(SecondInstanceHandler on_second_instance);
Service store_service();
Service shell_service();  // the opener for links
Service dialog_service();
Service fs_service();
Service notification_service();
Service deep_link_service();
Service updater_service();
Service process_service();

}  // namespace zd
