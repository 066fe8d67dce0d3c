// Small programs of the application's own (helpers/), built with it and embedded in it, started from
// memory: an install and an update stay one file, and each running version starts its own helpers, never
// those of a file that an update has replaced meanwhile.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "unique_fd.h"

namespace zd {

struct HelperProgram {
  const char* name;  // the image's name, as /proc shows it
  const unsigned char* bytes;
  std::size_t size;
};

// supervise.cpp: starts one child and ends it and everything it started (child_process.h).
HelperProgram supervisor_program();
// relaunch_guard.cpp: puts the replaced executable back when an updated one does not start (relaunch.h).
HelperProgram relaunch_guard_program();

// The program as a sealed in-memory file, close-on-exec: a new process gets it on a descriptor of its
// own and starts "/proc/self/fd/<that descriptor>". Fails with the operating system's error text.
std::expected<Fd, std::string> helper_image(const HelperProgram& program);

// The path a process that has the image on `fd` starts.
std::string helper_image_path(int fd);

// A spawn moves the descriptors it hands over to small numbers (0, 1, 2, 3, ...) one after another; a
// source among those numbers would be overwritten by an earlier move. Answers `fd` at kFirstSourceFd or
// above (close-on-exec), where no move lands.
inline constexpr int kFirstSourceFd = 10;
std::expected<Fd, std::string> out_of_the_way(Fd fd);

}  // namespace zd
