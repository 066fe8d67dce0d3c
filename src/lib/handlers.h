// The handlers that run gives the shell and its single-instance guard.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "shell.h"

namespace zd {

// Does nothing; the window is already open when it runs.
std::expected<void, std::string> on_setup(Shell& shell);

// Kills every daemon on the exit request and again on the exit; never vetoes.
void on_run_event(Shell& shell, RunEvent event);

// A second launch: bring the window main to the front. Arguments and working directory are not used.
void on_second_instance(Shell& shell, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace zd
