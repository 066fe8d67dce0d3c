/*
 * Wraps GTK's main loop. Each job is a std::function moved to the heap and attached to a GLib
 * source; run_job_once or run_job_again calls it, and delete_job frees it when the source is
 * removed.
 */
#include "gtk/main_loop.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <memory>

namespace zd {

namespace {
using Job = std::function<void()>;

gboolean run_job_once(gpointer job) {
  (*static_cast<Job*>(job))();
  return G_SOURCE_REMOVE;
}

gboolean run_job_again(gpointer job) {
  (*static_cast<Job*>(job))();
  return G_SOURCE_CONTINUE;
}

void delete_job(gpointer job) {
  delete static_cast<Job*>(job);
}
}  // namespace

void post_to_main_loop(std::function<void()> job) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job_once, new Job(std::move(job)), delete_job);
}

void run_main_loop(std::function<void()> first_turn, const std::function<void()>& on_end_signal) {
  std::vector<guint> sources;
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    sources.push_back(
        g_unix_signal_add_full(G_PRIORITY_DEFAULT, sig, run_job_again, new Job(on_end_signal), delete_job));
  post_to_main_loop(std::move(first_turn));
  gtk_main();
  // Removing the signal sources after gtk_main returns also frees their copies of on_end_signal.
  for (guint source : sources) g_source_remove(source);
}

void quit_main_loop() {
  gtk_main_quit();
}

}  // namespace zd
