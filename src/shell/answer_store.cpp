/*
 * Holds large JSON answers under random paths until the page takes each one once. One mutex guards
 * the deque, so put and take may run on any thread.
 */
#include "answer_store.h"

#include <random>

namespace zd {

namespace {
// 128 random bits: no other page could guess a path, were one ever to load.
std::string random_id() {
  std::random_device source;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    auto r = source();
    // Each draw gives eight hex digits, lowest nibble first.
    for (int k = 0; k < 8; ++k, r >>= 4) id.push_back(kHex[r & 0xF]);
  }
  return id;
}
}  // namespace

std::string AnswerStore::put(std::string json_text) {
  std::string path = std::string(kAnswerPath) + random_id();
  std::lock_guard lock(mutex_);
  // A ninth answer evicts the oldest, so at most kKept (8) wait at once.
  if (answers_.size() == kKept) answers_.pop_front();
  answers_.emplace_back(path, std::move(json_text));
  return path;
}

std::optional<std::string> AnswerStore::take(std::string_view path) {
  std::lock_guard lock(mutex_);
  for (auto it = answers_.begin(); it != answers_.end(); ++it) {
    // A match removes the entry, so a second take of the same path finds nothing.
    if (it->first != path) continue;
    std::string text = std::move(it->second);
    answers_.erase(it);
    return text;
  }
  return std::nullopt;
}

}  // namespace zd
