// What the application hands its helper programs (supervise.cpp, relaunch_guard.cpp). Shared by both
// sides, so that they cannot drift apart; plain constants, no library.
//
// The supervisor: the application starts the supervisor with the child's standard streams on 0, 1 and 2, and:
//   kControlFd  one end of a socket pair only the application writes to: first the command (its word count in
//               decimal and a line feed, then each word ended by a NUL byte, the program's path first),
//               then kAck once the application holds a pidfd of the child. Its end (the application
//               released the handle, or died in any way) ends the child and everything it started.
//   kStatusFd   write end of a pipe the application reads: kStarted and the child's pid, or kFailed and
//               the errno of the start; later kExited and the child's wait status. Each a line.
//   kImageFd    the supervisor's own program image, which it closes at once.
#pragma once

namespace zd::supervise {

inline constexpr int kControlFd = 3;
inline constexpr int kStatusFd = 4;
inline constexpr int kImageFd = 5;

inline constexpr char kStarted = 'P';
inline constexpr char kFailed = 'E';
inline constexpr char kExited = 'X';
inline constexpr char kAck = 'A';

// A bound on the command, far above any real one (the kernel takes about 2 MiB of arguments).
inline constexpr unsigned long kMaxCommandBytes = 8ul << 20;

}  // namespace zd::supervise

// The guard of an installed update (relaunch_guard.cpp): the application's standard streams on 0, 1 and 2,
// its own image on kImageFd, which it closes at once, and on kChannelFd one end of a socket pair whose other
// end only the application holds (close-on-exec): kRelaunching when it is about to start the installed
// executable in its own place; the pair's end without it, that the application ended otherwise. Its
// arguments are the installed executable, the replaced one, where to note an update undone, the update's
// version, and the launch's arguments.
namespace zd::relaunch_guard {

inline constexpr int kImageFd = 3;
inline constexpr int kChannelFd = 4;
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
