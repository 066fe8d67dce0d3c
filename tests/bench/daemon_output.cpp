// The child watch reading a daemon's output: one line of 64 MiB that ends only at the end, then a short
// one. Prints the wall time until the child's termination event and the CPU time this process spent
// (the watch thread's reading and cutting; the writer is a child process of its own).
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "process/child_process.h"
#include "process/helper_main.h"

int main(int argc, char** argv) {
  if (const auto helper = zd::run_helper(argc, argv)) return *helper;  // the child's supervisors
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::size_t bytes = 0, events = 0;
  const auto start = std::chrono::steady_clock::now();
  auto child = zd::spawn_child({"/bin/sh",
                                {"-c", "head -c 67108864 /dev/zero | tr '\\0' x; echo; echo tail"},
                                zd::current_environment(),
                                {}},
                               [&](const zd::ChildEvent& e) {
                                 std::lock_guard lock(mutex);
                                 bytes += e.line.size();
                                 ++events;
                                 if (e.kind == zd::ChildEvent::Kind::Terminated) {
                                   done = true;
                                   ended.notify_all();
                                 }
                               });
  if (!child) return 1;
  std::unique_lock lock(mutex);
  ended.wait(lock, [&] { return done; });
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const double cpu =
      usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%zu bytes in %zu events: %.2f s wall, %.2f s CPU in the reading process\n", bytes, events,
              wall, cpu);
}
