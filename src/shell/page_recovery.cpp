/*
 * Chooses between reloading the page after it ends and asking the user: an end within
 * kReloadQuietTime of the last reload asks, and any other end reloads. Each reload, automatic or
 * by the user, starts that time again.
 */
#include "page_recovery.h"

namespace zd {

PageRecoveryStep after_page_ended(PageRestarts& restarts, RecoveryClock::time_point now) {
  // With no earlier reload the page always reloads; the asking path leaves last_reload unchanged.
  if (restarts.last_reload && now - *restarts.last_reload < kReloadQuietTime)
    return PageRecoveryStep::AskUser;
  restarts.last_reload = now;
  return PageRecoveryStep::Reload;
}

void reloaded_by_user(PageRestarts& restarts, RecoveryClock::time_point now) {
  restarts.last_reload = now;
}

std::string_view restart_query(PageEnd end) {
  return end == PageEnd::OutOfMemory ? "restarted=memory" : "restarted=crashed";
}

std::string_view page_keeps_stopping_detail(PageEnd end) {
  if (end == PageEnd::OutOfMemory)
    return "The page ran out of memory again within a minute of being loaded again. Your agents keep "
           "running. Load the page again, or quit the app (its local agents stop with it).";
  return "The page stopped unexpectedly again within a minute of being loaded again. Your agents keep "
         "running. Load the page again, or quit the app (its local agents stop with it).";
}

}  // namespace zd
