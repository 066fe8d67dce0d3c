// Large answers wait here for the page to fetch them through the application's own scheme: handed to the
// page whole they would hold the main loop while the web view copies them (a 32 MiB file is over 100 MB
// of JSON text); fetched, they flow a small piece at a time. Each is taken once; an answer the page never
// fetches is dropped when newer ones come.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zd {

// Answers from this size on go through the store.
inline constexpr std::size_t kFetchedAnswerSize = 1u << 20;
// Where the page fetches one: this path and the answer's id.
inline constexpr std::string_view kAnswerPath = "/__answer/";

class AnswerStore {
 public:
  static constexpr std::size_t kKept = 8;

  // Keeps the answer's JSON text; answers the path the page fetches it from. Any thread.
  std::string put(std::string json_text);
  // The answer at `path`, once; nothing for an unknown, already taken or dropped one. Any thread.
  std::optional<std::string> take(std::string_view path);

 private:
  std::mutex mutex_;
  std::deque<std::pair<std::string, std::string>> answers_;  // path, text; oldest first
};

}  // namespace zd
