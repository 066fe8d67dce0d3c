// The application's side of zd-supervisors (supervise.cpp): one process per application, started with
// the first child, to which each child's descriptors go (protocol.h).
#pragma once

#include <expected>
#include <string>

#include "process/protocol.h"

namespace zd {

// Hands the descriptors of one child (in the order of supervisors::StartFds) to the supervisors, which
// fork a supervisor for it; starts them first when this process has none (or they were killed). The
// caller keeps its own copies, to close. Fails with the operating system's error text.
std::expected<void, std::string> hand_to_supervisors(const int (&fds)[supervisors::kStartFdCount]);

// Ends this process's supervisors (and with them any child still running) and collects them. For an exec
// in place (the relaunch): the new image, which keeps this pid, would never collect them.
void end_supervisors();

}  // namespace zd
