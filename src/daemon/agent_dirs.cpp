/*
 * Builds and creates the on-disk home of one agent. agent_dir_path only composes the path from the
 * sanitised id. create_agent_dirs refuses an empty id, needs a usable data directory, creates the
 * four subdirectories and then narrows the agent directory's own mode.
 */
#include "agent_dirs.h"

#include <system_error>

#include "agent_id.h"

namespace zd {

std::filesystem::path agent_dir_path(const std::filesystem::path& data_dir, std::string_view agent_id) {
  return data_dir / "agents" / sanitize_id(agent_id);
}

std::expected<std::filesystem::path, std::string> create_agent_dirs(const AppHandle& app,
                                                                    std::string_view agent_id) {
  if (auto checked = check_agent_id(agent_id); !checked) return std::unexpected(checked.error());
  if (!app.data_dir) return std::unexpected(app.data_dir.error());
  std::filesystem::path dir = agent_dir_path(*app.data_dir, agent_id);
  // create_directories also makes the agent directory and `agents` above it, and existing
  // directories are no error, so repeated calls succeed.
  for (const char* sub : {"config", "data", "workspace", "logs"}) {
    std::error_code ec;
    std::filesystem::create_directories(dir / sub, ec);
    if (ec) return std::unexpected(ec.message());
  }
  // The directory holds the daemon's access token: the user's alone, also when an older version made it.
  std::error_code ec;
  // Only an exact 0700 skips the change, so 0755 or 0711 is rewritten; an error from the change is
  // answered below.
  if (std::filesystem::status(dir, ec).permissions() != kAgentDirMode)
    std::filesystem::permissions(dir, kAgentDirMode, ec);
  if (ec) return std::unexpected(ec.message());
  return dir;
}

}  // namespace zd
