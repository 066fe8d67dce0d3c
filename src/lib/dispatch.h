// Routes the front-end's own commands by name to their bodies.
#pragma once

#include "app_handle.h"
#include "invocation.h"

namespace zd {

// Handles the eight own commands: reads the arguments (a missing or mistyped one is answered with an
// error naming the key and the command, and the body does not run), then runs the body as a task on the
// worker pool, never on the main thread (even `detect_node`, whose `node --version` may be slow). Any other
// name is left unhandled (false) and untouched, so the bridge answers it with its command-not-found error.
bool on_invoke(const AppHandle& app, Invocation& call);

}  // namespace zd
