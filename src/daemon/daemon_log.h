// The lines the native side writes for a daemon on standard error, each beginning with "[daemon:", the
// sanitised agent id and "]".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zd {

// "daemon:" and the sanitised agent id.
std::string daemon_log_tag(std::string_view agent_id);

// Writes one line to standard error in a single write, so lines of different daemons never interleave.
void write_log_line(std::string_view line);

// "[<tag>] stopping (pid N)".
void log_stopping(std::string_view agent_id, int pid);

// "[<tag>] terminated: Some(code)" or "... None" when a signal ended the daemon.
void log_terminated(std::string_view tag, std::optional<int> exit_code);

}  // namespace zd
