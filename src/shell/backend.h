// The platform half of the shell: main loop, window, web view, asset scheme and bridge. The portable Shell
// drives it; gtk/ implements it for GTK 3 and WebKitGTK, and another platform would implement it again.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.h"

namespace zd {

class Shell;

class Backend {
 public:
  virtual ~Backend() = default;

  // Any thread: runs `job` on the main loop.
  virtual void post(std::function<void()> job) = 0;
  // Runs the main loop on this thread until quit_loop(); `first_turn` runs on its first turn. Closing the
  // window and the signals that ask a process to end turn into the shell's exit request.
  virtual void run_loop(Shell& shell, std::function<void()> first_turn) = 0;
  virtual void quit_loop() = 0;

  // Main thread only, from here on.
  // Opens the window `main` of the context, whose web view loads the context's assets under the
  // application's own origin and hands every bridge call to the shell.
  virtual void open_main_window(Shell& shell) = 0;
  virtual void close_main_window() = 0;
  virtual bool has_main_window() const = 0;
  // The platform's window object, for services of the same back end (dialogs need a parent).
  virtual void* native_main_window() const = 0;
  // Brings the window to the front; `activation_token` is the launcher's startup or activation id, when
  // it gave one, which window managers require before they raise a window for another process.
  virtual void present_main_window(const std::string& activation_token) = 0;
  // Runs a script in the window's page.
  virtual void run_page_script(const std::string& script) = 0;
  // "light", "dark", or "" to follow the system.
  virtual void set_theme(std::string_view theme) = 0;
  virtual std::string theme() const = 0;
  virtual std::string framework_version() const = 0;

  // Any thread: makes this executable, wherever it lives now, the system's handler of links with these
  // schemes.
  virtual std::expected<void, std::string> register_url_schemes(const AppContext& context,
                                                                const std::vector<std::string>& schemes) = 0;
};

}  // namespace zd
