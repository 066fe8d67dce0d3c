#include "daemon_exit.h"

#include <string.h>

#include <algorithm>

#include "utf8.h"

namespace zd {

namespace {

// The line as one readable row: valid UTF-8, without its terminator, control characters as spaces,
// trailing blanks dropped, at most kErrorLineBytes long (cut between characters, marked with "…").
std::string readable_line(std::string_view raw) {
  std::string text = utf8_lossy(raw);
  // Bytes below 0x80 are whole characters in UTF-8, so they are replaced one by one.
  for (char& c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = ' ';
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  if (text.size() <= kErrorLineBytes) return text;
  std::size_t end = 0;
  for (std::size_t next = 0; next < text.size();
       next += std::max<std::size_t>(1, utf8_char_length(text, next))) {
    if (next > kErrorLineBytes) break;
    end = next;
  }
  text.resize(end);
  return text + "…";
}

}  // namespace

void DaemonExit::error_line(std::string_view line, bool continues) {
  std::lock_guard lock(mutex_);
  const bool later_piece = in_long_line_;
  in_long_line_ = continues;
  if (later_piece) return;
  std::string text = readable_line(line);
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos || text.compare(start, 3, "at ") == 0) return;
  tail_.push_back(std::move(text));
  if (tail_.size() > kErrorTailLines) tail_.pop_front();
}

void DaemonExit::ended(std::optional<int> exit_code, std::optional<int> signal) {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    exit_code_ = exit_code;
    signal_ = signal;
  }
  changed_.notify_all();
}

bool DaemonExit::has_ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool DaemonExit::wait_ended(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return ended_; });
}

std::string DaemonExit::stopped_text() const {
  std::lock_guard lock(mutex_);
  std::string text = std::string(kDaemonStopped) + " (" + exit_status_text(exit_code_, signal_) + ")";
  if (tail_.empty()) return text + ".";
  text += "; the last lines of its error output:";
  for (const std::string& line : tail_) text += "\n" + line;
  return text;
}

std::string exit_status_text(std::optional<int> exit_code, std::optional<int> signal) {
  if (exit_code) return "exit code " + std::to_string(*exit_code);
  if (signal) {
    std::string text = "killed by signal " + std::to_string(*signal);
    // The abbreviation's table is constant (unlike strsignal's buffer), so this may run on any thread.
    if (const char* name = ::sigabbrev_np(*signal)) text += std::string(" (SIG") + name + ")";
    return text;
  }
  return "exit status unknown";
}

}  // namespace zd
