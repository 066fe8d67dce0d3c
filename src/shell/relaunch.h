// Guarding an installed update until the new version has started, and starting the application again in
// place of this process.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "unique_fd.h"

namespace zd {

// What the guard of an installed update watches over.
struct GuardedUpdate {
  std::filesystem::path installed;  // the new executable, in place
  std::filesystem::path previous;   // the executable it replaced, kept beside it
  std::filesystem::path undone;     // where the guard notes the version it undid, for the next start
  std::string version;              // the update's
  std::vector<std::string> args;    // the launch's arguments, for a start of the previous version
};

// Starts the guard (helpers/relaunch_guard.cpp) once an update is installed. Should this process end in
// any way while `previous` is still there (the new executable removes it once its window is open), the
// guard puts `previous` back, notes the version at `undone` and, when this process was relaunching
// (relaunching()), starts it with `args`. Answers this process's end of the guard's channel, to be held
// until the relaunch; fails when the guard could not be started.
std::expected<Fd, std::string> start_update_guard(const GuardedUpdate& update);

// Tells the guard on `channel` that this process now starts the installed executable in its own place.
void relaunching(const Fd& channel);

// Replaces this process (the same pid) with `executable`, started with `args` after its path. Returns
// only when this process could not be replaced; it then ends with status 1 (a guard, if any, starts the
// previous version).
[[noreturn]] void relaunch(const std::filesystem::path& executable, const std::vector<std::string>& args);

// The guard's process (helpers/relaunch_guard.cpp): relaunch-guard INSTALLED PREVIOUS UNDONE VERSION
// [ARGUMENT...], its channel on descriptor 3.
int relaunch_guard_main(int argc, char** argv);

}  // namespace zd
