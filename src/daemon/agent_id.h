// The agent id as the front-end sends it, and its sanitised form, which names the agent's directory and
// tags its daemon's log lines.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zd {

// An empty id would name the `agents` directory itself, which holds every agent's directory.
inline constexpr std::string_view kEmptyAgentId = "agent id must not be empty";

// Refuses an empty id.
std::expected<void, std::string> check_agent_id(std::string_view agent_id);

// Every character other than an ASCII letter, digit or "-" becomes "_", one for one.
std::string sanitize_id(std::string_view agent_id);

}  // namespace zd
