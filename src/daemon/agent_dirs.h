// Where each local agent's files live under the application data directory.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_handle.h"

namespace zd {

// An empty id would name the `agents` directory itself, which holds every agent's directory.
inline constexpr std::string_view kEmptyAgentId = "agent id must not be empty";

// The refusal text for an empty agent id, or none.
std::optional<std::string> check_agent_id(std::string_view agent_id);

// <data dir>/agents/<sanitised id>; creates nothing.
std::filesystem::path agent_dir_path(const std::filesystem::path& data_dir, std::string_view agent_id);

// The agent directory, created with its `config`, `data`, `workspace` and `logs` subdirectories.
std::expected<std::filesystem::path, std::string> base_dir(const AppHandle& app, std::string_view agent_id);

}  // namespace zd
