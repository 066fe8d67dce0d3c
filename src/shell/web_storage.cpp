/*
 * Prepares the web view's data and cache folders so that they, and the application's own local
 * storage file, are open only to the user before the web view starts. prepare_web_storage makes
 * each folder private, creates the origin's storage file exclusively and tightens the files
 * already in the storage folder. It also drops a leftover cache folder from the data folder.
 */
#include "web_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "error_text.h"

namespace zd {

namespace {

namespace fs = std::filesystem;

std::string failure(const fs::path& path, int err) {
  return path.string() + ": " + error_text(err);
}

// Creates the folder (its parents as usual) or, when it is there and the user's, takes away what others
// could do with it.
std::expected<void, std::string> make_private_dir(const fs::path& dir) {
  std::error_code ec;
  // Parents get the usual mode; only `dir` itself is made 0700.
  fs::create_directories(dir.parent_path(), ec);
  if (ec) return std::unexpected(dir.parent_path().string() + ": " + ec.message());
  // The umask can only narrow mkdir's mode, so a new folder is never more open than 0700.
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return std::unexpected(failure(dir, errno));
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return std::unexpected(failure(dir, errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(dir.string() + ": not a folder");
  // Changes only a folder the effective user owns, and only when group or others have some bit:
  // 0755 becomes 0700. A folder owned by someone else is accepted as it is.
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && ::chmod(dir.c_str(), st.st_mode & 0700) != 0)
    return std::unexpected(failure(dir, errno));
  return {};
}

// Makes the regular files directly in `dir` the user's alone.
std::expected<void, std::string> make_files_private(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    struct stat st {};
    // Uses lstat, not stat, so symlinks are skipped rather than followed. Files that already have
    // no group or other bits are left alone.
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0) continue;
    if (::chmod(entry.path().c_str(), st.st_mode & 0700) != 0)
      return std::unexpected(failure(entry.path(), errno));
  }
  // An error opening the folder leaves the loop empty and is reported here.
  if (ec) return std::unexpected(dir.string() + ": " + ec.message());
  return {};
}

}  // namespace

std::expected<WebStorage, std::string> prepare_web_storage(const fs::path& data_dir,
                                                           const fs::path& cache_dir,
                                                           std::string_view app_scheme) {
  WebStorage storage{data_dir / "webview", cache_dir / "webview"};
  const fs::path local = storage.data / "localstorage";
  // Each folder that sits inside another listed folder comes after it.
  for (const auto& dir : {data_dir, storage.data, local, cache_dir, storage.cache})
    if (auto made = make_private_dir(dir); !made) return std::unexpected(made.error());

  const fs::path own_origin = local / (std::string(app_scheme) + "_localhost_0.localstorage");
  // O_EXCL creates the file with mode 0600 only when nothing is there. EEXIST means something
  // already exists, and that is left to make_files_private below. With the scheme "app" the name
  // is "app_localhost_0.localstorage".
  int fd = ::open(own_origin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0)
    ::close(fd);
  else if (errno != EEXIST)
    return std::unexpected(failure(own_origin, errno));
  if (auto made = make_files_private(local); !made) return std::unexpected(made.error());

  std::error_code ec;
  // Errors go into ec and are not returned, so a leftover that cannot be removed does not stop
  // startup.
  fs::remove_all(data_dir / "webview-cache", ec);
  return storage;
}

}  // namespace zd
