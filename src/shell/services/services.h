// The portable desktop services that run registers (the dialogs and notifications are the back end's,
// gtk/dialogs.h and gtk/notifications.h).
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
Service fs_service();
Service deep_link_service();
Service updater_service();
Service process_service();

}  // namespace zd
