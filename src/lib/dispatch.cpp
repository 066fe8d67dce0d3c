#include "dispatch.h"

namespace zd {

// The command bodies arrive with the daemon manager; until then nothing is handled here.
bool on_invoke(const AppHandle&, Invocation&) { return false; }

}  // namespace zd
