// agent.config.json: created with defaults on an agent's first start, repaired at every start, written
// pretty-printed with sorted keys and only when something changed, whole and atomically, readable by the
// user only. A file that does not parse is never replaced; one that parses but has no usable token is
// replaced with defaults and kept beside it as a dated backup.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zd {

inline constexpr std::uint16_t DEFAULT_DAEMON_PORT = 8765;
// A configuration file beyond this size is refused rather than read.
inline constexpr std::uintmax_t kMaxConfigBytes = 16 * 1024 * 1024;

// The main cloud gateway's origin, without a trailing slash (a build option).
std::string_view builtin_gateway_url();

std::filesystem::path config_path(const std::filesystem::path& agent_dir);

// The browser-automation tool server entry.
nlohmann::json playwright_mcp_server(bool headless);

// Makes daemon.mcp_servers hold the wanted "playwright" entry; true when the document changed.
bool ensure_mcp_servers(nlohmann::json& doc);

struct PortAndToken {
  std::uint16_t port = 0;
  std::string token;
};

// Creates, repairs and upgrades agent.config.json and SOUL.md; answers the configured port and token.
std::expected<PortAndToken, std::string> ensure_config(const std::filesystem::path& agent_dir,
                                                       const std::filesystem::path& shared_workspace);

// Records the browser's headless choice; never creates the file.
std::expected<void, std::string> set_browser_headless_pref(const std::filesystem::path& agent_dir,
                                                           bool headless);

// Parses the file's text: the JSON reader's error text on failure, and a refusal of nesting deeper than
// the reader's stack could take.
std::expected<nlohmann::json, std::string> parse_config(std::string_view text);

// Reads and parses the file: the read error's text or the JSON reader's error text on failure. A file
// that is not a regular one, or too large, is refused.
std::expected<nlohmann::json, std::string> read_config(const std::filesystem::path& file);

// Writes the agent's configuration whole: two-space indentation, sorted keys, no final newline.
std::expected<void, std::string> write_config(const std::filesystem::path& agent_dir,
                                              const nlohmann::json& doc);

// Records the port the daemon is given in daemon.port.
std::expected<void, std::string> set_configured_port(const std::filesystem::path& agent_dir,
                                                     std::uint16_t port);

}  // namespace zd
