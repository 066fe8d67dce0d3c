/*
 * Runs queued jobs on a fixed set of threads: spawn appends under the mutex and wakes one thread,
 * threads take jobs oldest first, and the destructor sets stopping_ then joins.
 */
#include "task_pool.h"

namespace zd {

TaskPool::TaskPool(unsigned threads) {
  // A count of zero still starts one thread, so spawned jobs have something to run them.
  for (unsigned i = 0; i < (threads ? threads : 1); ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::spawn(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // The queue is empty here only once stopping_ is set, so a stopping pool drains every queued
      // job before its threads return.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace zd
