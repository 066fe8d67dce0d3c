// What the window does when its page's process ends, over a sequence of ends, without a display.
#include "page_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace zd {
namespace {

using std::chrono::seconds;

// One step of a timeline. expected is checked only for Ended; UserReloaded rows leave it unused.
struct Event {
  enum Kind { Ended, UserReloaded } kind;
  int at_seconds;
  PageRecoveryStep expected = PageRecoveryStep::Reload;  // for Ended
};

// An end reloads the page unless it comes within 60 s of the last automatic reload or user reload;
// then it asks. Asking does not restart the 60 s. In the last case, the end at 75 asks because 75
// − 20 = 55 from the user's reload. The end at 151 reloads because 151 − 90 = 61.
TEST(PageRecovery, LoadsThePageAgainUnlessItEndsSoonAfterAndThenAsks) {
  using Step = PageRecoveryStep;
  struct Case {
    const char* name;
    std::vector<Event> events;
  } cases[] = {
      {"a first end is answered by loading the page", {{Event::Ended, 5, Step::Reload}}},
      {"a second end ten seconds later asks the user",
       {{Event::Ended, 0, Step::Reload}, {Event::Ended, 10, Step::AskUser}}},
      {"just inside the quiet time asks",
       {{Event::Ended, 0, Step::Reload}, {Event::Ended, 59, Step::AskUser}}},
      {"after a quiet minute the page is loaded again",
       {{Event::Ended, 0, Step::Reload},
        {Event::Ended, 60, Step::Reload},
        {Event::Ended, 200, Step::Reload}}},
      {"a question does not start the quiet time again",
       {{Event::Ended, 0, Step::Reload},
        {Event::Ended, 30, Step::AskUser},
        {Event::Ended, 61, Step::Reload}}},
      {"the user's reload starts it: an end soon after asks again",
       {{Event::Ended, 0, Step::Reload},
        {Event::Ended, 10, Step::AskUser},
        {Event::UserReloaded, 20},
        {Event::Ended, 75, Step::AskUser},
        {Event::UserReloaded, 90},
        {Event::Ended, 151, Step::Reload}}},
  };
  // Event times are offsets from a point 1000 s after the clock's epoch, so none lies at or near
  // the epoch.
  const RecoveryClock::time_point start{seconds(1000)};
  for (const auto& c : cases) {
    // Each case gets a fresh history, so no earlier case's ends leak into it.
    PageRestarts restarts;
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      const Event& e = c.events[i];
      const auto now = start + seconds(e.at_seconds);
      // A user's reload only updates the history and has no step to check.
      if (e.kind == Event::UserReloaded)
        reloaded_by_user(restarts, now);
      else
        EXPECT_EQ(after_page_ended(restarts, now), e.expected) << c.name << ", event " << i;
    }
  }
}

// The query marks a restarted page with how it ended. The question's text is checked by substring
// only, so its wording around those phrases may change.
TEST(PageRecovery, TheRestartMarkAndTheQuestionNameHowThePageEnded) {
  EXPECT_EQ(restart_query(PageEnd::Crashed), "restarted=crashed");
  EXPECT_EQ(restart_query(PageEnd::OutOfMemory), "restarted=memory");
  EXPECT_NE(page_keeps_stopping_detail(PageEnd::Crashed).find("stopped unexpectedly"),
            std::string_view::npos);
  EXPECT_NE(page_keeps_stopping_detail(PageEnd::OutOfMemory).find("ran out of memory"),
            std::string_view::npos);
}

}  // namespace
}  // namespace zd
