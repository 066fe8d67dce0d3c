// The GTK/WebKit back end of the web-view application shell: one window whose web view shows the
// embedded front-end, the command bridge, the services and the main loop.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_context.h"
#include "app_handle.h"
#include "invocation.h"

namespace zd {

class Shell;

enum class RunEvent { Ready, ExitRequested, Exit, Other };

// A desktop service: its name as in "plugin:NAME|COMMAND", its own initialisation (run when the shell is
// built, in registration order), its commands and the script it adds to every page.
struct Service {
  std::string name;
  std::function<std::expected<void, std::string>(Shell&)> init;
  std::map<std::string, std::function<void(Shell&, Invocation&)>, std::less<>> commands;
  std::string page_script;
};

using InvokeHandler = std::function<bool(const AppHandle&, Invocation&)>;
using SetupHandler = std::function<std::expected<void, std::string>(Shell&)>;
using RunEventHandler = std::function<void(Shell&, RunEvent)>;

class ShellBuilder {
 public:
  ShellBuilder();
  ShellBuilder& plugin(Service service);
  template <class T, class... Args>
  ShellBuilder& manage(Args&&... args) {
    state_->manage<T>(std::forward<Args>(args)...);
    return *this;
  }
  ShellBuilder& invoke_handler(InvokeHandler handler);
  ShellBuilder& setup(SetupHandler handler);
  // Creates the shell from the context and initialises the services in registration order.
  std::expected<std::unique_ptr<Shell>, std::string> build(AppContext context);

  const std::vector<Service>& services() const { return services_; }

 private:
  std::vector<Service> services_;
  std::unique_ptr<SharedState> state_;
  InvokeHandler invoke_;
  SetupHandler setup_;
};

class Shell {
 public:
  ~Shell();
  const AppContext& context() const { return context_; }
  const AppHandle& app() const { return *app_; }

  // Runs the main loop on this thread until the application exits; returns the exit code.
  int run(RunEventHandler on_run_event);

  // Thread-safe: runs `job` on the main loop.
  static void post(std::function<void()> job);

  // Main thread only (post from elsewhere).
  void emit(const std::string& event, const nlohmann::json& payload);
  void focus_main_window();
  void request_exit(int code);
  void request_restart();
  bool has_main_window() const;
  void* main_window() const;                        // the GtkWindow, for services that need a parent window
  void set_window_theme(const std::string& theme);  // "light", "dark" or "" (follow the system)
  std::string window_theme() const;

  // Page event listeners registered through plugin:event|listen.
  long add_listener(const std::string& event);
  void remove_listener(const std::string& event, long id);
  bool has_listener(const std::string& event) const;

  // Arguments of this launch (without the program name), for services that read them (deep links).
  std::vector<std::string> launch_args;
  // Set by the deep-link service: receives the arguments of a second launch, on the main loop.
  std::function<void(const std::vector<std::string>&)> on_second_launch_args;
  // Called on the main loop after a page registers a listener for an event.
  std::vector<std::function<void(const std::string& event)>> listen_hooks;

 private:
  friend class ShellBuilder;
  struct Impl;
  Shell(AppContext context, std::unique_ptr<SharedState> state, std::vector<Service> services,
        InvokeHandler invoke, SetupHandler setup);
  void dispatch(Invocation call);

  AppContext context_;
  std::unique_ptr<SharedState> state_;
  std::unique_ptr<TaskPool> workers_, blocking_;
  std::unique_ptr<AppHandle> app_;
  std::vector<Service> services_;
  InvokeHandler invoke_;
  SetupHandler setup_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zd
