#include "updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zd::updater {

namespace {

std::string failure(const std::string& what, int err) {
  return "cannot install the update (" + what + "): " + std::strerror(err);
}

// Closes and, unless released, removes the temporary file.
class TempFile {
 public:
  explicit TempFile(std::string pattern) : path_(std::move(pattern)) {
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    created_ = fd_ >= 0;
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !kept_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool ok() const { return created_; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the file; answers the error number, 0 when it went well.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

std::expected<void, std::string> replace_executable(const std::filesystem::path& target,
                                                    std::string_view package) {
  struct stat installed {};
  if (::stat(target.c_str(), &installed) != 0) return std::unexpected(failure(target.string(), errno));
  if (!S_ISREG(installed.st_mode))
    return std::unexpected("cannot install the update: " + target.string() + " is not a regular file");

  // Beside the target, so the rename stays on one file system and is atomic.
  TempFile temp((target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string());
  if (!temp.ok())
    return std::unexpected(failure("temporary file in " + target.parent_path().string(), errno));
  if (int err = write_all(temp.fd(), package)) return std::unexpected(failure("writing", err));
  if (::fchmod(temp.fd(), installed.st_mode & 07777) != 0) return std::unexpected(failure("mode", errno));
  if (::fsync(temp.fd()) != 0) return std::unexpected(failure("flushing", errno));
  if (int err = temp.close()) return std::unexpected(failure("closing", err));
  if (::rename(temp.path().c_str(), target.c_str()) != 0) return std::unexpected(failure("replacing", errno));
  temp.keep();

  // The rename itself reaches the disk with the directory.
  int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace zd::updater
