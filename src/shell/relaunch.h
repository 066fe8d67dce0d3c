// Starting the application again in place of this process, as the installed executable.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zd {

// Replaces this process (the same pid) with `installed`, started with `args` after its path. When an
// update kept the executable it replaced at `previous`, a guard (helpers/relaunch_guard.cpp) watches the
// start: should this process end while `previous` is still there (the new executable crashed at once, or
// could not be started at all), the guard puts `previous` back and starts it. The new executable removes
// `previous` once it has started. Returns only when even this process could not be replaced; it then
// ends with status 1, and the guard starts the previous version.
[[noreturn]] void relaunch(const std::filesystem::path& installed, const std::filesystem::path& previous,
                           const std::vector<std::string>& args);

// The guard's process (helpers/relaunch_guard.cpp): relaunch-guard INSTALLED PREVIOUS [ARGUMENT...].
int relaunch_guard_main(int argc, char** argv);

}  // namespace zd
