/*
 * Builds the per-daemon log lines and writes them to standard error, looping over partial writes
 * until the whole line is out.
 */
#include "daemon_log.h"

#include <unistd.h>

#include <cerrno>

#include "agent_id.h"

namespace zd {

std::string daemon_log_tag(std::string_view agent_id) {
  return "daemon:" + sanitize_id(agent_id);
}

void write_log_line(std::string_view line) {
  while (!line.empty()) {
    ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    // An interrupted write is retried; an error or a zero-byte write drops the rest of the line
    // silently.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    line.remove_prefix(static_cast<std::size_t>(n));
  }
}

void log_stopping(std::string_view agent_id, int pid) {
  write_log_line("[" + daemon_log_tag(agent_id) + "] stopping (pid " + std::to_string(pid) + ")\n");
}

void log_terminated(std::string_view tag, std::optional<int> exit_code) {
  write_log_line("[" + std::string(tag) + "] terminated: " +
                 (exit_code ? "Some(" + std::to_string(*exit_code) + ")" : std::string("None")) + "\n");
}

}  // namespace zd
