/*
 * Reads and writes whole files through POSIX descriptors held by a small owner class, retrying
 * interrupted calls and short writes. write_whole_file truncates and rewrites a file in place.
 * replace_whole_file writes a hidden temporary file beside the target, syncs it and renames it
 * over the target.
 */
#include "whole_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "error_text.h"

namespace zd {

namespace {

// Owns one descriptor and closes it at scope exit; a negative value means there is none.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so a failing close is reported.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

}  // namespace

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& file) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  std::string contents;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // EINTR restarts the read. A result of 0 is end of file and returns what was read, so an empty
    // file gives an empty string.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno);
    if (n == 0) return contents;
    contents.append(buffer, static_cast<std::size_t>(n));
  }
}

namespace {

std::expected<void, std::string> write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    // write may take only part of the text, so the loop drops what was written and retries the
    // rest.
    ssize_t n = ::write(fd, contents.data(), contents.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno);
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> write_whole_file(const std::filesystem::path& file,
                                                  std::string_view contents) {
  // The umask narrows 0666. O_TRUNC empties an existing file before anything is written.
  FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return os_error(errno);
  if (auto written = write_all(fd.get(), contents); !written) return written;
  // Closing explicitly lets a failing close be reported, which the destructor would not do.
  // Afterwards the descriptor is -1, so the destructor closes nothing.
  if (fd.close() != 0 && errno != EINTR) return os_error(errno);
  return {};
}

std::expected<void, std::string> replace_whole_file(const std::filesystem::path& file,
                                                    std::string_view contents, std::filesystem::perms mode) {
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : ".";
  // The temporary file sits in the same folder so the rename stays on one file system. For
  // "config.json" the pattern is ".config.json.XXXXXX", and mkostemp replaces the six X's in
  // `temp`.
  std::string temp = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  auto written = [&]() -> std::expected<void, std::string> {
    // fchmod sets the final mode exactly, without the umask, before any content is written.
    if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return os_error(errno);
    if (auto all = write_all(fd.get(), contents); !all) return all;
    // Syncs the data before the rename, so that after a crash the new name does not point at
    // unwritten contents.
    if (::fsync(fd.get()) != 0) return os_error(errno);
    if (fd.close() != 0 && errno != EINTR) return os_error(errno);
    if (::rename(temp.c_str(), file.c_str()) != 0) return os_error(errno);
    return {};
  }();
  // On any failure the temporary file is removed. After a successful rename no file remains under
  // the temporary name.
  if (!written) ::unlink(temp.c_str());
  return written;
}

}  // namespace zd
