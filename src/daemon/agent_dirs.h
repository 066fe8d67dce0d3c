// Where each local agent's files live under the application data directory.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app_handle.h"

namespace zd {

inline constexpr std::filesystem::perms kAgentDirMode = std::filesystem::perms(0700);

// <data dir>/agents/<sanitised id>; creates nothing.
std::filesystem::path agent_dir_path(const std::filesystem::path& data_dir, std::string_view agent_id);

// Creates the agent directory (mode 0700) with its `config`, `data`, `workspace` and `logs` subdirectories
// and answers its path; an empty id is refused.
std::expected<std::filesystem::path, std::string> create_agent_dirs(const AppHandle& app,
                                                                    std::string_view agent_id);

}  // namespace zd
