// Routes the front-end's own commands by name to their bodies.
#pragma once

#include "app_handle.h"
#include "invocation.h"

namespace zd {

// Handles the eight own commands: detect_node at once on the calling thread, the other seven as tasks on
// the worker pool. Any other name is left unhandled (false) and untouched, so the bridge answers it with
// its command-not-found error.
bool on_invoke(const AppHandle& app, Invocation& call);

}  // namespace zd
