// The handlers that run gives the shell and its single-instance guard.
#pragma once

#include "event_hub.h"
#include "registry.h"
#include "shell.h"

namespace zd {

// Kills every daemon on the exit request and again on the exit; never vetoes.
void on_run_event(DaemonManager& daemons, RunEvent event);

// A second launch, on the main loop: bring the window main to the front with the launch's activation id.
// Its arguments and working directory are not used here.
void on_second_instance(Shell& shell, const SecondLaunch& launch);

}  // namespace zd
