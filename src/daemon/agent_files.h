// Writing the files of an agent's directory (its configuration and persona): whole and atomically, and
// never through a symbolic link that leads out of the agent directory.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zd {

// The configuration holds the daemon's access token: readable by the user only.
inline constexpr std::filesystem::perms kConfigFileMode = std::filesystem::perms(0600);
inline constexpr std::filesystem::perms kPersonaFileMode = std::filesystem::perms(0644);

// "refusing to write <name>: it leads outside the agent directory".
std::string leads_outside(const std::filesystem::path& file);

// Replaces `file`, which lies in `agent_dir`, with `contents` (a temporary file renamed over it). A
// symbolic link there is written through, its target replaced, only while it leads inside the agent
// directory; a link that leads out of it, or dangles out of it, is refused with leads_outside().
std::expected<void, std::string> write_agent_file(const std::filesystem::path& agent_dir,
                                                  const std::filesystem::path& file,
                                                  std::string_view contents, std::filesystem::perms mode);

}  // namespace zd
