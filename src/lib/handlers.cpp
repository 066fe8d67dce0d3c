#include "handlers.h"

#include "registry.h"

namespace zd {

std::expected<void, std::string> on_setup(Shell&) {
  return {};
}

void on_run_event(Shell& shell, RunEvent event) {
  switch (event) {
    case RunEvent::ExitRequested:
    case RunEvent::Exit:
      stop_all(shell.app());
      break;
    case RunEvent::Ready:
    case RunEvent::Other:
      break;
  }
}

void on_second_instance(Shell& shell, const std::vector<std::string>&, const std::string&) {
  // Called on the guard's listener thread: the window is only touched from the main loop.
  Shell::post([&shell] {
    if (shell.has_main_window()) shell.focus_main_window();
  });
}

}  // namespace zd
