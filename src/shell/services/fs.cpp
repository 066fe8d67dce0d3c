// File system: read_file answers the bytes of a regular file that the access table's scope allows and
// the user's account can read. The read and the answer's conversion run on the service's own pool so a
// large file does not stall the window.
#include "services/fs.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "error_text.h"
#include "services/services.h"
#include "shell.h"
#include "task_pool.h"

namespace zd {

namespace {
constexpr const char* kReadFileKey = "plugin:fs|read_file";

// The allowed patterns of the grant's scope, or none when the table gives read_file no scope.
std::vector<std::string> scope_of(const FrontendAccessTable& table) {
  auto grants = table.grants.find(kReadFileKey);
  if (grants == table.grants.end()) return {};
  for (const auto& grant : grants->second) {
    if (grant.scope.empty()) continue;
    auto allowed = table.scope_allow.find(grant.scope);
    if (allowed != table.scope_allow.end()) return allowed->second;
  }
  return {};
}
// A read at a time per thread; two let a second read proceed while one waits on a slow disk.
constexpr unsigned kReadThreads = 2;

std::string mib(std::size_t bytes) {
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}
}  // namespace

std::expected<std::string, std::string> read_regular_file(const std::string& path, std::size_t limit) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return os_error(errno);
  const std::unique_ptr<const int, void (*)(const int*)> closer(&fd, [](const int* f) { ::close(*f); });
  struct stat st {};
  if (::fstat(fd, &st) != 0) return os_error(errno);
  if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(path + " is not a regular file");
  const auto too_large = [&] {
    return path + " is larger than " + mib(limit) + ": only files up to " + mib(limit) + " can be read";
  };
  if (static_cast<std::size_t>(st.st_size) > limit) return std::unexpected(too_large());
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t filled = 0;
  // The file may grow while it is read: one byte past the limit is enough to know.
  for (;;) {
    if (filled == bytes.size())
      bytes.resize(std::min(limit + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
    if (filled == bytes.size()) return std::unexpected(too_large());
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno);
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

std::string bytes_as_json_array(std::string_view bytes) {
  std::string json;
  json.reserve(bytes.size() * 4 + 2);
  json += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) json += ',';
    json += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  json += ']';
  return json;
}

bool path_in_scope(const std::vector<std::string>& allowed, const std::string& path) {
  for (const auto& pattern : allowed) {
    if (pattern == "**") return true;
    // "**" crosses directories: match it without FNM_PATHNAME; a lone "*" must not.
    int flags = pattern.find("**") != std::string::npos ? 0 : FNM_PATHNAME;
    if (::fnmatch(pattern.c_str(), path.c_str(), flags) == 0) return true;
  }
  return false;
}

Service fs_service() {
  Service service;
  service.name = "fs";
  auto reads = std::make_shared<TaskPool>(kReadThreads);
  service.commands["read_file"] = [reads](Shell& shell, Invocation& call) {
    auto path = arg_string(call, "path");
    if (!path) return call.responder.reject(path.error());
    if (path->empty()) return call.responder.reject(arg_error(call, "path", "expected a non-empty path"));
    if (!path_in_scope(scope_of(shell.context().access), *path))
      return call.responder.reject("forbidden path: " + *path + " is not in the allowed scope");
    reads->spawn([responder = call.responder, path = *path] {
      auto bytes = read_regular_file(path, kReadFileLimit);
      if (!bytes) return responder.reject(bytes.error());
      responder.resolve_raw(bytes_as_json_array(*bytes));
    });
  };
  return service;
}

}  // namespace zd
