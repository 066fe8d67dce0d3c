// The application's life: services in order, the daemon registry, the context built on its own thread,
// the window and the main loop.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>

#include "app_context.h"
#include "service.h"

namespace zd {

// The nine desktop services in registration order: the single-instance guard first, so a later launch
// hands over before any other service starts.
std::vector<Service> desktop_services();

// Does not return: the process ends from inside the event loop.
[[noreturn]] void run();

// Builds the context on a thread with an 8 MiB stack named for context creation, and joins it.
// A failure to create the thread is fatal; a failure inside `build` ends the process with status 101.
AppContext build_context_on_thread(std::function<AppContext()> build);

}  // namespace zd
