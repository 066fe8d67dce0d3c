#include "helper_program.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>

#include "error_text.h"

// Generated from the built helper programs (src/shell/CMakeLists.txt).
extern const unsigned char zd_supervise_program[];
extern const std::size_t zd_supervise_program_size;
extern const unsigned char zd_relaunch_guard_program[];
extern const std::size_t zd_relaunch_guard_program_size;

namespace zd {

namespace {
// Allowed to run whatever the kernel's default for in-memory files (Linux 6.3 and later); older kernels
// refuse the flag, and run such files anyway.
constexpr unsigned kMemfdExec = 0x10;  // MFD_EXEC
}  // namespace

HelperProgram supervisor_program() {
  return {"zd-supervise", zd_supervise_program, zd_supervise_program_size};
}

HelperProgram relaunch_guard_program() {
  return {"zd-relaunch-guard", zd_relaunch_guard_program, zd_relaunch_guard_program_size};
}

std::expected<Fd, std::string> helper_image(const HelperProgram& program) {
  const unsigned flags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  Fd image(::memfd_create(program.name, flags | kMemfdExec));
  if (image.fd < 0 && errno == EINVAL) image = Fd(::memfd_create(program.name, flags));
  if (image.fd < 0) return os_error(errno);
  for (std::size_t written = 0; written < program.size;) {
    const ssize_t n = ::write(image.fd, program.bytes + written, program.size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return os_error(n < 0 ? errno : EIO);
    written += static_cast<std::size_t>(n);
  }
  // Nobody changes it from here on, this process included.
  if (::fcntl(image.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return os_error(errno);
  return out_of_the_way(std::move(image));
}

std::expected<Fd, std::string> out_of_the_way(Fd fd) {
  if (fd.fd >= kFirstSourceFd) return fd;
  Fd moved(::fcntl(fd.fd, F_DUPFD_CLOEXEC, kFirstSourceFd));
  if (moved.fd < 0) return os_error(errno);
  return moved;
}

std::string helper_image_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace zd
