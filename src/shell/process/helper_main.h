// The application's executable in a helper's mode (spawn.h, start_helper). main calls this first.
#pragma once

#include <optional>

namespace zd {

// When this process was started as a helper, runs it and answers its exit status; otherwise opens the
// application's own executable for later helpers (own_executable) and answers nothing.
std::optional<int> run_helper(int argc, char** argv);

}  // namespace zd
