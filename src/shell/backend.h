// The platform half of the shell: main loop, window, web view, asset scheme, bridge, dialogs and desktop
// notifications. The portable Shell and its services drive it; gtk/ implements it for GTK 3 and WebKitGTK,
// and another platform would implement it again.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.h"

namespace zd {

class Shell;

// A message box: its text, title, icon and buttons.
struct MessageRequest {
  enum class Kind { Info, Warning, Error, Question };
  enum class Buttons { Ok, OkCancel };
  std::string text;
  std::string title;
  Kind kind = Kind::Info;
  Buttons buttons = Buttons::Ok;
};

// The file chooser: open one or more files, pick a folder, or name a file to save.
struct FileRequest {
  enum class Mode { Open, OpenFolder, Save };
  Mode mode = Mode::Open;
  std::string title;
  bool multiple = false;     // Open and OpenFolder only
  std::string default_path;  // a folder to start in, or (Save) the suggested file; empty for none
};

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
  // Brings the window to the front; `activation_token` is the launcher's startup or activation id, when
  // it gave one, which window managers require before they raise a window for another process.
  virtual void present_main_window(const std::string& activation_token) = 0;
  // Runs a script in the window's page.
  virtual void run_page_script(const std::string& script) = 0;
  // "light", "dark", or "" to follow the system.
  virtual void set_theme(std::string_view theme) = 0;
  virtual std::string theme() const = 0;
  virtual std::string framework_version() const = 0;
  // Shows the message box modal to the window `main`; `answer` runs on the main thread when the user
  // closes it, with true for OK. Never blocks the main loop.
  virtual void show_message(const MessageRequest& request, std::function<void(bool ok)> answer) = 0;
  // Shows the file chooser modal to the window `main`; `answer` runs on the main thread with the chosen
  // paths, or none when the user cancels.
  using ChosenPaths = std::optional<std::vector<std::string>>;
  virtual void choose_files(const FileRequest& request, std::function<void(ChosenPaths)> answer) = 0;

  // Any thread (these may wait on the desktop): whether the desktop can show notifications, and showing
  // one (the platform's error text when it cannot).
  virtual bool notifications_available() = 0;
  virtual std::expected<void, std::string> show_notification(const std::string& app_name,
                                                             const std::string& title,
                                                             const std::string& body) = 0;

  // Any thread: makes this executable, wherever it lives now, the system's handler of links with these
  // schemes.
  virtual std::expected<void, std::string> register_url_schemes(const AppContext& context,
                                                                const std::vector<std::string>& schemes) = 0;
};

}  // namespace zd
