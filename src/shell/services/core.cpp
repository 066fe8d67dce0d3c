// The front-end uses app (version), event (listen, unlisten, emit) and window (theme).
#include "services/core.h"

#include "shell.h"

namespace zd {

namespace {

// Each command answers at once from the shell's context or backend and reads no argument.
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
  s.commands["framework_version"] = [](Shell& shell, Invocation& call) {
    call.responder.resolve(shell.backend().framework_version());
  };
  return s;
}

Service event_service() {
  Service s;
  s.name = "event";
  s.commands["listen"] = [](Shell& shell, Invocation& call) {
    auto event = arg_string(call, "event");
    // Without a string "event" argument, the call is rejected with arg_string's error and nothing
    // is registered.
    if (!event) return call.responder.reject(event.error());
    // The page receives the id that add answers, and unlisten needs that id back.
    call.responder.resolve(shell.listeners().add(*event));
    // After the answer, so the page has registered its handler when queued events arrive.
    shell.backend().post([&shell, name = *event] { shell.events().publish(PageListening{name}); });
  };
  s.commands["unlisten"] = [](Shell& shell, Invocation& call) {
    auto event = arg_string(call, "event");
    if (!event) return call.responder.reject(event.error());
    auto id = call.args.find("id");
    // The id must be a JSON integer: a float such as 1.0 or a string is rejected before anything
    // is removed.
    if (id == call.args.end() || !id->is_number_integer())
      return call.responder.reject(arg_error(call, "id", "invalid type: expected an integer"));
    shell.listeners().remove(*event, id->get<long>());
    call.responder.resolve(nullptr);
  };
  auto emit = [](Shell& shell, Invocation& call) {
    auto event = arg_string(call, "event");
    if (!event) return call.responder.reject(event.error());
    // A missing payload is emitted as JSON null.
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
  s.commands["theme"] = [](Shell& shell, Invocation& call) {
    call.responder.resolve(shell.backend().theme());
  };
  s.commands["set_theme"] = [](Shell& shell, Invocation& call) {
    auto theme = call.args.value("theme", nlohmann::json());
    // Only null, "light" or "dark" pass; null reaches set_theme as an empty string.
    if (!theme.is_null() && !(theme.is_string() && (theme == "light" || theme == "dark")))
      return call.responder.reject(arg_error(call, "theme", "expected \"light\", \"dark\" or null"));
    shell.backend().set_theme(theme.is_null() ? "" : theme.get<std::string>());
    call.responder.resolve(nullptr);
  };
  s.commands["title"] = [](Shell& shell, Invocation& call) {
    call.responder.resolve(shell.context().window.title);
  };
  return s;
}

}  // namespace

// The services are registered in this order: app, event and window first, then the commandless
// ones.
std::vector<Service> core_services() {
  std::vector<Service> services;
  services.push_back(app_service());
  services.push_back(event_service());
  services.push_back(window_service());
  // Each of these carries only a name, with no init, commands or page script, so a granted call
  // finds no command in route_call and is answered with kNotSupported.
  for (const char* name : {"webview", "path", "image", "menu", "resources", "tray"})
    services.push_back(Service{name, {}, {}, {}});
  return services;
}

}  // namespace zd
