// The daemons' supervisors, the helper side (supervise.cpp; the protocol is protocol.h).
#pragma once

namespace zd {

// zd-supervisors: forks one supervisor per child the application hands over, and ends every child and
// what it started when the application's socket ends. Answers the exit status.
int supervisors_main();

}  // namespace zd
