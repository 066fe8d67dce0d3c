// The portable web-view application shell: the services and their commands, the router, the page's
// listeners, the event hub, the async runtime's two pools, the path services and the life of the main
// loop. Free of GTK: the platform half is a Backend, so the shell runs headless in tests.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_context.h"
#include "backend.h"
#include "event_hub.h"
#include "invocation.h"
#include "listeners.h"
#include "opener.h"
#include "service.h"
#include "task_pool.h"

namespace zd {

enum class RunEvent { Ready, ExitRequested, Exit };

// The application's own commands: true when it took the call (and will answer it).
using InvokeHandler = std::function<bool(Shell&, Invocation&)>;
using RunEventHandler = std::function<void(Shell&, RunEvent)>;

class Shell {
 public:
  Shell(AppContext context, std::unique_ptr<Backend> backend, std::vector<Service> services,
        InvokeHandler invoke);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell();

  const AppContext& context() const { return context_; }
  Backend& backend() { return *backend_; }
  const std::vector<Service>& services() const { return services_; }
  // What every page of the window runs before its own scripts, in the main frame: the page side of the
  // bridge (bridge.js), then each service's page script in registration order.
  std::string page_script() const;
  // This launch's arguments, without the program name.
  const std::vector<std::string>& launch_args() const { return launch_args_; }
  const std::expected<std::filesystem::path, std::string>& data_dir() const { return data_dir_; }
  const std::expected<std::filesystem::path, std::string>& resource_dir() const { return resource_dir_; }
  // The installed executable, as this launch found it: where an update goes and what a relaunch starts.
  const std::expected<std::filesystem::path, std::string>& executable() const { return executable_; }
  TaskPool& workers() { return workers_; }    // command bodies and other tasks
  TaskPool& blocking() { return blocking_; }  // blocking jobs
  const Opener& opener() const { return opener_; }

  // Main thread only.
  EventHub& events();
  ListenerRegistry& listeners();
  // Routes one call from the page and answers it, or hands it to its service or the own handler.
  void dispatch(Invocation call);
  // Sends `event` with `payload` to the page's listeners.
  void emit(const std::string& event, const nlohmann::json& payload);
  // Reports the exit request (never vetoed) and ends the main loop; the first request counts.
  void request_exit(int code);
  // Like request_exit(0), and the application starts again after its clean-up.
  void request_restart();

  // Runs the main loop on this thread until the application exits, reporting Ready (after the window
  // `main` opened), ExitRequested and Exit; returns the exit code, or relaunches.
  int run(RunEventHandler on_run_event);

  // Ends the program when a method documented "main thread only" runs elsewhere (debug and test builds).
  void expect_main_thread() const;

 private:
  AppContext context_;
  std::unique_ptr<Backend> backend_;
  std::vector<Service> services_;
  InvokeHandler invoke_;
  std::vector<std::string> launch_args_;
  std::expected<std::filesystem::path, std::string> data_dir_, resource_dir_, executable_;
  TaskPool workers_, blocking_;
  Opener opener_;
  EventHub events_;
  ListenerRegistry listeners_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  RunEventHandler on_run_event_;
  int exit_code_ = 0;
  bool exit_requested_ = false;
  bool restart_ = false;
};

class ShellBuilder {
 public:
  ShellBuilder& plugin(Service service);
  ShellBuilder& plugins(std::vector<Service> services);
  ShellBuilder& invoke_handler(InvokeHandler handler);
  // Creates the shell on this thread (its main thread) and runs each service's init in registration order;
  // the first failure is the build's error.
  std::expected<std::unique_ptr<Shell>, std::string> build(AppContext context,
                                                           std::unique_ptr<Backend> backend);

 private:
  std::vector<Service> services_;
  InvokeHandler invoke_;
};

}  // namespace zd
