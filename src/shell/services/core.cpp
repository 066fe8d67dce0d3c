// Services every shell has. The front-end uses app (version), event (listen, unlisten, emit) and window
// (theme); the other granted core commands have no meaning for this single-window shell and answer
// "not supported on this platform" through the shell's dispatch.
#include <webkit2/webkit2.h>

#include "services.h"

namespace zd {

namespace {

Service app_service() {
  Service s;
  s.name = "app";
  s.commands["version"] = [](Shell& shell, Invocation& call) {
    call.responder.resolve(shell.context().version);
  };
  s.commands["name"] = [](Shell& shell, Invocation& call) {
    call.responder.resolve(shell.context().product_name);
  };
  s.commands["identifier"] = [](Shell& shell, Invocation& call) {
    call.responder.resolve(shell.context().identifier);
  };
  s.commands["framework_version"] = [](Shell&, Invocation& call) {
    call.responder.resolve("webkit2gtk " + std::to_string(webkit_get_major_version()) + "." +
                           std::to_string(webkit_get_minor_version()) + "." +
                           std::to_string(webkit_get_micro_version()));
  };
  return s;
}

Service event_service() {
  Service s;
  s.name = "event";
  s.commands["listen"] = [](Shell& shell, Invocation& call) {
    auto event = arg_string(call, "event");
    if (!event) return call.responder.reject(event.error());
    call.responder.resolve(shell.add_listener(*event));
    // After the answer, so the page has registered its handler when queued events arrive.
    Shell::post([&shell, name = *event] {
      for (auto& hook : shell.listen_hooks) hook(name);
    });
  };
  s.commands["unlisten"] = [](Shell& shell, Invocation& call) {
    auto event = arg_string(call, "event");
    if (!event) return call.responder.reject(event.error());
    auto id = call.args.find("id");
    if (id == call.args.end() || !id->is_number_integer())
      return call.responder.reject(arg_error(call, "id", "invalid type: expected an integer"));
    shell.remove_listener(*event, id->get<long>());
    call.responder.resolve(nullptr);
  };
  auto emit = [](Shell& shell, Invocation& call) {
    auto event = arg_string(call, "event");
    if (!event) return call.responder.reject(event.error());
    shell.emit(*event, call.args.value("payload", nlohmann::json()));
    call.responder.resolve(nullptr);
  };
  s.commands["emit"] = emit;
  s.commands["emit_to"] = emit;  // one window: every target is main
  return s;
}

Service window_service() {
  Service s;
  s.name = "window";
  s.commands["theme"] = [](Shell& shell, Invocation& call) { call.responder.resolve(shell.window_theme()); };
  s.commands["set_theme"] = [](Shell& shell, Invocation& call) {
    auto theme = call.args.value("theme", nlohmann::json());
    if (!theme.is_null() && !(theme.is_string() && (theme == "light" || theme == "dark")))
      return call.responder.reject(arg_error(call, "theme", "expected \"light\", \"dark\" or null"));
    shell.set_window_theme(theme.is_null() ? "" : theme.get<std::string>());
    call.responder.resolve(nullptr);
  };
  s.commands["title"] = [](Shell& shell, Invocation& call) {
    call.responder.resolve(shell.context().window.title);
  };
  return s;
}

Service named(const char* name) {
  Service s;
  s.name = name;
  return s;
}

}  // namespace

std::vector<Service> core_services() {
  std::vector<Service> services;
  services.push_back(app_service());
  services.push_back(event_service());
  services.push_back(window_service());
  for (const char* name : {"webview", "path", "image", "menu", "resources", "tray"})
    services.push_back(named(name));
  return services;
}

}  // namespace zd
