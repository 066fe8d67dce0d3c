#include "agent_files.h"

#include <cerrno>
#include <system_error>

#include "error_text.h"
#include "paths.h"
#include "whole_file.h"

namespace zd {

namespace {

namespace fs = std::filesystem;

// As many as the system follows before it answers ELOOP.
constexpr int kMaxLinkHops = 40;

// Where a write to `file` lands: the end of its chain of symbolic links (which need not exist), in its
// directory resolved to a canonical path.
std::expected<fs::path, std::string> write_target(const fs::path& file) {
  fs::path target = file;
  std::error_code ec;
  for (int hops = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
    if (hops == kMaxLinkHops) return os_error(ELOOP);
    fs::path link = fs::read_symlink(target, ec);
    if (ec) return std::unexpected(ec.message());
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  const fs::path name = target.filename();
  if (name.empty() || name == "." || name == "..") return os_error(EISDIR);
  // Resolved as far as it exists: a link into a missing directory elsewhere still shows where it leads.
  fs::path dir = fs::weakly_canonical(target.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  return dir / name;
}

}  // namespace

std::string leads_outside(const fs::path& file) {
  return "refusing to write " + file.filename().string() + ": it leads outside the agent directory";
}

std::expected<void, std::string> write_agent_file(const fs::path& agent_dir, const fs::path& file,
                                                  std::string_view contents, fs::perms mode) {
  std::error_code ec;
  const fs::path root = fs::canonical(agent_dir, ec);
  if (ec) return std::unexpected(ec.message());
  auto target = write_target(file);
  if (!target) return std::unexpected(target.error());
  if (!path_inside(*target, root)) return std::unexpected(leads_outside(file));
  return replace_whole_file(*target, contents, mode);
}

}  // namespace zd
