// The GTK main loop: posting work to it from any thread, running it, and the signals that end it.
#pragma once

#include <functional>

namespace zd {

// Any thread: runs `job` once on the main loop.
void post_to_main_loop(std::function<void()> job);

// Runs the loop on this thread until quit_main_loop(); `first_turn` runs on its first turn, and
// `on_end_signal` on the loop whenever SIGTERM, SIGINT or SIGHUP arrives.
void run_main_loop(std::function<void()> first_turn, const std::function<void()>& on_end_signal);

void quit_main_loop();

}  // namespace zd
