/*
 * The shell owns the app context, the backend, the services and the fallback invoke handler. It
 * routes each page call either to a service command or to that handler. The builder gathers
 * services and runs their init hooks in order. run() drives the backend loop: it opens the window,
 * drops the previous executable, and reports Ready. After the loop it reports Exit, closes the
 * window and may relaunch. Events, listeners, dispatch, emit and exit insist on the main thread.
 */
#include "shell.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "page_scripts/bridge_js.h"
#include "paths.h"
#include "relaunch.h"
#include "router.h"
#include "updater/install.h"
#include "whole_file.h"

namespace zd {

namespace {

// This launch's arguments without the program name; main() takes none, so they come from /proc.
std::vector<std::string> read_launch_args() {
  std::vector<std::string> args;
  // /proc/self/cmdline holds NUL-terminated arguments. When it cannot be read, the list is empty.
  auto all = read_whole_file("/proc/self/cmdline");
  if (!all) return args;
  // Take "app\0-v\0x\0" (9 bytes): start 0 gives "app", start 4 gives "-v", start 7 gives "x", and
  // start 9 ends the loop. So the final NUL adds no empty argument.
  for (std::size_t start = 0; start < all->size();) {
    auto end = all->find('\0', start);
    if (end == std::string::npos) end = all->size();
    args.push_back(all->substr(start, end - start));
    start = end + 1;
  }
  // Drops the program name.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace

Shell::Shell(AppContext context, std::unique_ptr<Backend> backend, std::vector<Service> services,
             InvokeHandler invoke)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      services_(std::move(services)),
      invoke_(std::move(invoke)),
      launch_args_(read_launch_args()),
      data_dir_(app_data_dir(context_.identifier)),
      resource_dir_(zd::resource_dir()),
      executable_(executable_path()),
      workers_(std::max(4u, std::thread::hardware_concurrency())),
      blocking_(8),
      opener_(open_with_system) {}

Shell::~Shell() = default;

void Shell::expect_main_thread() const {
#if !defined(NDEBUG) || defined(ZUDODURE_THREAD_CHECKS)
  if (std::this_thread::get_id() != main_thread_) {
    std::fprintf(stderr, "fatal: a main-thread-only part of the shell ran on another thread\n");
    std::abort();
  }
#endif
}

EventHub& Shell::events() {
  expect_main_thread();
  return events_;
}

ListenerRegistry& Shell::listeners() {
  expect_main_thread();
  return listeners_;
}

void Shell::dispatch(Invocation call) {
  expect_main_thread();
  // A service command wins first. A call the router refuses never reaches the invoke handler. The
  // handler returning false means "not mine", which leads to command-not-found.
  Route route = route_call(context_.access, context_.app_origin(), services_, call);
  if (route.command) return (*route.command)(*this, call);
  if (!route.own) return call.responder.reject(std::move(route.refusal));
  if (invoke_ && invoke_(*this, call)) return;
  call.responder.reject(command_not_found(call.name));
}

std::string Shell::page_script() const {
  std::string script(kBridgePageScript);
  for (const auto& service : services_)
    if (!service.page_script.empty()) script += "\n" + service.page_script;
  return script;
}

void Shell::emit(const std::string& event, const nlohmann::json& payload) {
  expect_main_thread();
  // The event name is JSON-encoded so its quotes are escaped. emit("a", {"x":1}) runs
  // `__dispatch("a",{"x":1})`, and nothing happens when the bridge is not on the page.
  backend_->run_page_script("window.__ZUDODURE__ && window.__ZUDODURE__.__dispatch(" +
                            nlohmann::json(event).dump() + "," + payload.dump() + ");");
}

void Shell::request_exit(int code) {
  expect_main_thread();
  // Only the first request counts. request_exit(2) followed by request_restart() still relaunches,
  // but exits with code 2.
  if (exit_requested_) return;
  exit_requested_ = true;
  exit_code_ = code;
  events_.publish(ExitStarting{});
  if (on_run_event_) on_run_event_(*this, RunEvent::ExitRequested);  // never vetoed
  backend_->quit_loop();
}

void Shell::request_restart() {
  expect_main_thread();
  restart_ = true;
  request_exit(0);
}

int Shell::run(RunEventHandler on_run_event) {
  expect_main_thread();
  on_run_event_ = std::move(on_run_event);
  backend_->run_loop(*this, [this] {
    backend_->open_main_window(*this);
    // This executable has started: an update it came with needs no way back any more.
    if (executable_) updater::forget_previous_executable(*executable_);
    if (on_run_event_) on_run_event_(*this, RunEvent::Ready);
  });
  if (on_run_event_) on_run_event_(*this, RunEvent::Exit);
  backend_->close_main_window();
  if (restart_) {
    // The installed executable by its path. Not /proc/self/exe: after an update replaced the file, that
    // still names the old image, and the relaunch would start the version just replaced.
    events_.publish(Relaunching{});
    relaunch(executable_ ? *executable_ : std::filesystem::path("/proc/self/exe"), launch_args_);
  }
  return exit_code_;
}

ShellBuilder& ShellBuilder::plugin(Service service) {
  services_.push_back(std::move(service));
  return *this;
}

ShellBuilder& ShellBuilder::plugins(std::vector<Service> services) {
  // Keeps the given order, which is also the order their init hooks run in.
  for (auto& service : services) plugin(std::move(service));
  return *this;
}

ShellBuilder& ShellBuilder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

std::expected<std::unique_ptr<Shell>, std::string> ShellBuilder::build(AppContext context,
                                                                       std::unique_ptr<Backend> backend) {
  auto shell = std::make_unique<Shell>(std::move(context), std::move(backend), std::move(services_),
                                       std::move(invoke_));
  // The first failing init ends the build. The shell is destroyed, and later services are never
  // initialised.
  for (const auto& service : shell->services()) {
    if (!service.init) continue;
    if (auto ok = service.init(*shell); !ok)
      return std::unexpected("failed to initialise the " + service.name + " service: " + ok.error());
  }
  return shell;
}

}  // namespace zd
