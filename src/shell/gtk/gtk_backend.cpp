/*
 * Implements the shell's Backend interface with GTK 3 and WebKitGTK, mostly by forwarding to the
 * dialog, notification, desktop entry and main loop helpers. GtkBackend keeps the main window and
 * its web view as raw pointers. They are null until open_main_window and null again after
 * close_main_window; while null, the methods that need them do nothing or pass a null parent.
 * make_gtk_backend must come first: it sets the program's name, tunes the script heap and opens
 * the display, and returns an error instead of a back end when no display opens.
 */
#include "gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "gtk/desktop_entry.h"
#include "gtk/desktop_notifications.h"
#include "gtk/dialogs.h"
#include "gtk/main_loop.h"
#include "gtk/script_heap.h"
#include "gtk/web_view.h"
#include "gtk/window.h"
#include "paths.h"
#include "shell.h"

namespace zd {

namespace {

class GtkBackend final : public Backend {
 public:
  void post(std::function<void()> job) override { post_to_main_loop(std::move(job)); }

  void run_loop(Shell& shell, std::function<void()> first_turn) override {
    // SIGTERM, SIGINT and SIGHUP ask the shell to exit with code 0 rather than stopping the loop
    // directly.
    run_main_loop(std::move(first_turn), [&shell] { shell.request_exit(0); });
  }

  void quit_loop() override { quit_main_loop(); }

  void open_main_window(Shell& shell) override {
    shell.expect_main_thread();
    // The view is created first because the window takes it as its child; closing the window
    // requests exit, just like an end signal does.
    view_ = create_web_view(shell);
    window_ =
        create_main_window(shell.context().window, shell.context().default_window_icon,
                           shell.context().app_icons, GTK_WIDGET(view_), [&shell] { shell.request_exit(0); });
    load_start_page(view_, shell);
  }

  void close_main_window() override {
    // Destroying the window also destroys the view it owns, so both pointers are cleared together.
    if (window_) gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
  }

  bool has_main_window() const override { return window_ != nullptr; }

  void present_main_window(const std::string& activation_token) override {
    if (window_) present_window(GTK_WINDOW(window_), activation_token);
  }

  void run_page_script(const std::string& script) override {
    // No cancellable and no callback are passed, so the script's result and any error it raises
    // are not reported back.
    if (view_)
      webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
  }

  void set_theme(std::string_view theme) override {
    // The string is stored so theme() can pass it to window_theme later.
    theme_ = theme;
    set_window_theme(theme);
  }

  std::string theme() const override { return window_theme(theme_); }

  void show_message(const MessageRequest& request, std::function<void(bool ok)> answer) override {
    show_message_dialog(parent(), request, std::move(answer));
  }

  void choose_files(const FileRequest& request, std::function<void(ChosenPaths)> answer) override {
    show_file_chooser(parent(), request, std::move(answer));
  }

  // Each call looks up the session bus again and waits on D-Bus calls with the helpers' timeout.
  bool notifications_available() override { return desktop_notifications_reachable(session_bus().get()); }

  std::expected<void, std::string> show_notification(const std::string& app_name, const std::string& title,
                                                     const std::string& body) override {
    return send_desktop_notification(session_bus().get(), app_name, title, body);
  }

  std::expected<void, std::string> register_url_schemes(const AppContext& context,
                                                        const std::vector<std::string>& schemes) override {
    auto executable = executable_path();
    // Without a known executable path, no entry can be written, so its error is passed on.
    if (!executable) return std::unexpected(executable.error());
    const std::filesystem::path data_home = g_get_user_data_dir();
    // The entry, the icon and the window class share the package's name (see make_gtk_backend).
    const std::string name = context.package.package_name;
    DesktopEntry entry{
        name + ".desktop", context.product_name, context.desktop_comment, *executable, name, name, schemes};
    // For an executable whose path plain xdg-open cannot take (a folder with a space in its name).
    if (auto data_dir = app_data_dir(context.identifier)) entry.launcher = *data_dir / "launcher" / name;
    return register_desktop_entry(entry, context.app_icons, data_home);
  }

  std::string framework_version() const override {
    // Formats the library name followed by WebKit's major.minor.micro runtime version.
    return "webkit2gtk " + std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version());
  }

 private:
  // Before the window opens or after it closes, dialogs appear with no parent window.
  GtkWindow* parent() const { return window_ ? GTK_WINDOW(window_) : nullptr; }

  GtkWidget* window_ = nullptr;    // owned by GTK once shown; destroyed by close_main_window
  WebKitWebView* view_ = nullptr;  // owned by the window
  std::string theme_;              // "" follows the system
};

}  // namespace

std::expected<std::unique_ptr<Backend>, std::string> make_gtk_backend(const std::string& program_name) {
  // The program's name and its windows' class (WM_CLASS on X11, the application id on Wayland), whatever
  // the executable's file is called, so the desktop matches the window to the entry's StartupWMClass.
  g_set_prgname(program_name.c_str());
  tune_script_heap();
  // No command line is passed to GTK; false means no display could be opened.
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(std::string("cannot open a display for the window"));
  gdk_set_program_class(program_name.c_str());
  return std::make_unique<GtkBackend>();
}

}  // namespace zd
