#include "run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "build_app_context.h"
#include "dispatch.h"
#include "gtk/gtk_backend.h"
#include "handlers.h"
#include "registry.h"
#include "services/core.h"
#include "services/services.h"
#include "shell.h"

namespace zd {

namespace {
constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
constexpr const char* kContextThreadName = "app-context-new";  // at most 15 characters on Linux

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "fatal: %s\n", message.c_str());
  std::abort();
}

struct ContextJob {
  std::function<AppContext()> build;
  std::optional<AppContext> result;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), kContextThreadName);
  // exit is unsafe only beside another exit: the main thread waits in pthread_join meanwhile.
  try {
    job->result = job->build();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the generated application context failed during its creation: %s\n", e.what());
    std::exit(101);  // NOLINT(concurrency-mt-unsafe)
  } catch (...) {
    std::fprintf(stderr, "the generated application context failed during its creation\n");
    std::exit(101);  // NOLINT(concurrency-mt-unsafe)
  }
  return nullptr;
}
// What the own commands get: the registry and the shell's path services, pools and opener.
AppHandle app_handle(Shell& shell, DaemonManager& daemons) {
  return AppHandle{daemons,         shell.data_dir(), shell.resource_dir(),
                   shell.workers(), shell.blocking(), shell.opener()};
}
}  // namespace

AppContext build_context_on_thread(std::function<AppContext()> build) {
  ContextJob job{std::move(build), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("failed to create the thread with an 8 MiB stack that builds the application context");
  pthread_join(thread, nullptr);
  if (!job.result) fatal("the thread that builds the application context ended without one");
  return std::move(*job.result);
}

std::vector<Service> desktop_services() {
  std::vector<Service> services;
  services.push_back(single_instance_service(on_second_instance));
  services.push_back(store_service());
  services.push_back(shell_service());
  services.push_back(dialog_service());
  services.push_back(fs_service());
  services.push_back(notification_service());
  services.push_back(deep_link_service());
  services.push_back(updater_service());
  services.push_back(process_service());
  return services;
}

void run() {
  // The registry lives as long as the process: run never returns.
  static DaemonManager daemons;
  ShellBuilder builder;
  // The services every shell has answer first; the desktop services follow in their order.
  builder.plugins(core_services()).plugins(desktop_services());
  builder.invoke_handler(
      [](Shell& shell, Invocation& call) { return on_invoke(app_handle(shell, daemons), call); });

  AppContext context = build_context_on_thread([] { return build_app_context(embedded_assets()); });

  auto backend = make_gtk_backend(context.package.package_name);
  if (!backend) fatal("error while building the application: " + backend.error());
  auto shell = builder.build(std::move(context), std::move(*backend));
  if (!shell) fatal("error while building the application: " + shell.error());
  int code = (*shell)->run([](Shell&, RunEvent event) { on_run_event(daemons, event); });
  std::exit(code);  // NOLINT(concurrency-mt-unsafe): the main thread, the only one that ends the process here
}

}  // namespace zd
