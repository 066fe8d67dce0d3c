// Cuts a child's output into lines as it arrives: at each line feed, or at a carriage return when no line
// feed follows it in the output read so far (progress output). Each byte is looked at a bounded number of
// times however long a line grows, and no line grows beyond kMaxLineBytes: a longer one is handed on in
// pieces of at most that size, each but the last marked as continued.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zd {

inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

class LineSplitter {
 public:
  // One line with its terminator, or a piece of an overlong line (`continues` set), or the unterminated rest.
  using Sink = std::function<void(std::string text, bool continues)>;

  explicit LineSplitter(std::size_t max_line = kMaxLineBytes) : max_line_(max_line) {}

  void feed(std::string_view bytes, const Sink& sink);
  // The unterminated rest, when there is one.
  void finish(const Sink& sink);

 private:
  // Adds bytes of the current line; `ends` when they end it with its terminator.
  void add(std::string_view part, bool ends, const Sink& sink);

  std::size_t max_line_;
  std::string pending_;  // the current line so far; never holds a terminator
};

}  // namespace zd
