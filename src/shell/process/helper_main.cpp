#include "process/helper_main.h"

#include <unistd.h>

#include <cstring>

#include "process/protocol.h"
#include "process/spawn.h"
#include "process/supervise.h"
#include "relaunch.h"

namespace zd {

std::optional<int> run_helper(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], helper::kModeFlag) != 0) {
    own_executable();
    return std::nullopt;
  }
  // The executable it was started through follows the descriptors handed over; nothing else is meant
  // for it.
  // The supervisors and the guard are each handed one descriptor: their channel to the application.
  const bool supervisors = std::strcmp(argv[0], helper::kSupervisors) == 0;
  const bool guard = std::strcmp(argv[0], helper::kRelaunchGuard) == 0;
  ::closefrom(helper::kFirstHandedFd + (supervisors || guard ? 1 : 0));
  if (supervisors) return supervisors_main();
  // The guard takes its arguments as argv[1] on, as a program of its own would.
  if (guard) {
    argv[1] = argv[0];
    return relaunch_guard_main(argc - 1, argv + 1);
  }
  return 2;
}

}  // namespace zd
