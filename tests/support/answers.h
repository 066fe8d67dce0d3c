// Collects what responders answer, from whichever thread answers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "invocation.h"

namespace zd::test {

struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<bool, std::string>> got;  // ok, and the JSON text or the error text

  Responder responder() {
    return Responder([this](bool ok, std::string payload) {
      std::lock_guard lock(mutex);
      got.emplace_back(ok, std::move(payload));
      changed.notify_all();
    });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return got.size();
  }
  std::pair<bool, std::string> last() {
    std::lock_guard lock(mutex);
    return got.empty() ? std::pair{false, std::string("no answer")} : got.back();
  }
  // The first answer, once it came; a test failure after 10 seconds without one.
  std::pair<bool, std::string> wait() {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return !got.empty(); }));
    return got.empty() ? std::pair{false, std::string("no answer")} : got.front();
  }
};

}  // namespace zd::test
