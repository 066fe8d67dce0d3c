// What the application hands its helper processes (helper_main.h). Shared by both sides, so that they
// cannot drift apart; plain constants.
#pragma once

#include <cstddef>

namespace zd::helper {

// A helper is the application's executable started with its mode as argv[0] and this flag as argv[1]
// (start_helper in spawn.h); the descriptors it is handed start at kFirstHandedFd, and the executable
// itself follows them.
inline constexpr const char* kModeFlag = "--zd-helper";
inline constexpr int kFirstHandedFd = 3;

inline constexpr const char* kSupervisors = "zd-supervisors";
inline constexpr const char* kRelaunchGuard = "zd-relaunch-guard";

}  // namespace zd::helper

// The supervisors: one process per application, started at its first child (supervisors.h). Its
// descriptor 3 is one end of a sequenced-packet socket pair whose other end only the application holds.
// Each message is one byte, kStartOne, with the descriptors of one child in the order of StartFds
// (SCM_RIGHTS); the supervisors fork one supervisor for that child, which takes them over. The end of the
// socket (the application ended in any way) ends every supervisor's child and what they started.
namespace zd::supervisors {

inline constexpr int kSocketFd = 3;
inline constexpr char kStartOne = 'S';
enum StartFds { kStdin, kStdout, kStderr, kControl, kStatus, kStartFdCount };

}  // namespace zd::supervisors

// One supervisor: it has the child's standard streams on 0, 1 and 2, and:
//   kControlFd  one end of a socket pair only the application writes to: first the command (the number
//               of its words and of its environment entries in decimal, a line feed, then each word, each
//               entry "NAME=VALUE" and the working directory (empty for the supervisor's), each ended by
//               a NUL byte; the program's path is the first word), then kAck once the application holds
//               a pidfd of the child. Its end (the application released the handle, or died in any way)
//               ends the child and everything it started.
//   kStatusFd   write end of a pipe the application reads: kStarted and the child's pid, or kFailed and
//               the errno of the start; later kExited and the child's wait status. Each a line.
namespace zd::supervise {

inline constexpr int kControlFd = 3;
inline constexpr int kStatusFd = 4;

inline constexpr char kStarted = 'P';
inline constexpr char kFailed = 'E';
inline constexpr char kExited = 'X';
inline constexpr char kAck = 'A';

// A bound on the command, far above any real one (the kernel takes about 2 MiB of arguments).
inline constexpr unsigned long kMaxCommandBytes = 8ul << 20;

}  // namespace zd::supervise

// The guard of an installed update (relaunch_guard.cpp): its descriptor 3 is one end of a socket pair
// whose other end only the application holds (close-on-exec): kRelaunching when it is about to start the
// installed executable in its own place; the pair's end without it, that the application ended otherwise.
// Its arguments are the installed executable, the replaced one, where to note an update undone, the
// update's version, and the launch's arguments.
namespace zd::relaunch_guard {

inline constexpr int kChannelFd = helper::kFirstHandedFd;
inline constexpr char kRelaunching = 'R';

// What the guard does once a wait on the application's process is over: `polled` is what poll() answered
// (0 when its time ran out, the process still running), `kept` whether the replaced executable is still
// beside the installed one (the new version removes it once its window is open).
enum class Step { KeepWatching, Done, PutBack };
constexpr Step after_wait(int polled, bool kept) {
  if (!kept) return Step::Done;
  if (polled <= 0) return Step::KeepWatching;
  return Step::PutBack;
}

}  // namespace zd::relaunch_guard
