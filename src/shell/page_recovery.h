// What the window does when its page's process ends abnormally. The page is loaded again and reaches the
// same daemons; what the old page held in memory is gone, and the new one is told why it was loaded (its
// address carries the restart mark) so that it can say so. A page that ends again within a minute of being
// loaded is not loaded again on its own, so a page that cannot run does not crash in a loop; the user is
// asked instead (load it again, or quit), so the window is never left showing a dead page. Free of GTK.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace zd {

enum class PageEnd { Crashed, OutOfMemory };

enum class PageRecoveryStep { Reload, AskUser };

using RecoveryClock = std::chrono::steady_clock;

// When the page was last loaded again after its process ended (on its own or at the user's word).
struct PageRestarts {
  std::optional<RecoveryClock::time_point> last_reload;
};

// The quiet time a page loaded again must run before its next end is again answered by loading it.
inline constexpr std::chrono::seconds kReloadQuietTime{60};

// The step for a page whose process ended at `now`; a Reload is recorded as done at `now`.
PageRecoveryStep after_page_ended(PageRestarts& restarts, RecoveryClock::time_point now);

// The user chose to load the page again at `now`: a further end within the quiet time asks again.
void reloaded_by_user(PageRestarts& restarts, RecoveryClock::time_point now);

// The query the page loaded again is given: "restarted=crashed" or "restarted=memory".
std::string_view restart_query(PageEnd end);

// The question put to the user when the page keeps stopping, and its explanation.
inline constexpr std::string_view kPageKeepsStopping = "The page keeps stopping";
std::string_view page_keeps_stopping_detail(PageEnd end);

}  // namespace zd
