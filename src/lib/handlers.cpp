/*
 * Exit events stop every daemon, and a ready event does nothing; a later launch raises the
 * existing window with its activation token.
 */
#include "handlers.h"

namespace zd {

void on_run_event(DaemonManager& daemons, RunEvent event) {
  switch (event) {
    case RunEvent::ExitRequested:
    case RunEvent::Exit:
      stop_all(daemons);
      break;
    case RunEvent::Ready:
      break;
  }
}

void on_second_instance(Shell& shell, const SecondLaunch& launch) {
  if (shell.backend().has_main_window()) shell.backend().present_main_window(launch.activation_token);
}

}  // namespace zd
