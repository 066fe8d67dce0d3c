#include "agent_dirs.h"

#include <system_error>

#include "registry.h"

namespace zd {

std::optional<std::string> check_agent_id(std::string_view agent_id) {
  if (agent_id.empty()) return std::string(kEmptyAgentId);
  return std::nullopt;
}

std::filesystem::path agent_dir_path(const std::filesystem::path& data_dir, std::string_view agent_id) {
  return data_dir / "agents" / sanitize_id(agent_id);
}

std::expected<std::filesystem::path, std::string> base_dir(const AppHandle& app, std::string_view agent_id) {
  if (auto refused = check_agent_id(agent_id)) return std::unexpected(*refused);
  if (!app.data_dir) return std::unexpected(app.data_dir.error());
  std::filesystem::path dir = agent_dir_path(*app.data_dir, agent_id);
  for (const char* sub : {"config", "data", "workspace", "logs"}) {
    std::error_code ec;
    std::filesystem::create_directories(dir / sub, ec);
    if (ec) return std::unexpected(ec.message());
  }
  return dir;
}

}  // namespace zd
