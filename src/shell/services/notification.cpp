// Notifications: the desktop's notification service stands in for the permission the page asks for. It
// counts as granted while the desktop can show notifications. Asking the desktop may wait, so every
// command body runs on the worker pool. The page script (notification.js) replaces the page's
// Notification object.
#include "page_scripts/notification_js.h"
#include "services/services.h"
#include "shell.h"

namespace zd {

namespace {

// Runs `body` with the back end on the worker pool.
using DesktopCommand = std::function<void(Backend&, const Invocation&)>;
void on_worker(Shell& shell, const Invocation& call, DesktopCommand body) {
  shell.workers().spawn([&backend = shell.backend(), body = std::move(body), call] { body(backend, call); });
}

}  // namespace

Service notification_service() {
  Service service;
  service.name = "notification";
  service.commands["is_permission_granted"] = [](Shell& shell, Invocation& call) {
    on_worker(shell, call, [](Backend& backend, const Invocation& call) {
      call.responder.resolve(backend.notifications_available());
    });
  };
  service.commands["request_permission"] = [](Shell& shell, Invocation& call) {
    on_worker(shell, call, [](Backend& backend, const Invocation& call) {
      call.responder.resolve(backend.notifications_available() ? "granted" : "denied");
    });
  };
  service.commands["notify"] = [](Shell& shell, Invocation& call) {
    auto title = arg_string(call, "title");
    if (!title) return call.responder.reject(title.error());
    auto body = call.args.value("body", nlohmann::json());
    if (!body.is_null() && !body.is_string())
      return call.responder.reject(arg_error(call, "body", "invalid type: expected a string"));
    on_worker(shell, call,
              [app_name = shell.context().product_name, title = *title,
               text = body.is_null() ? std::string() : body.get<std::string>()](Backend& backend,
                                                                                const Invocation& call) {
                auto shown = backend.show_notification(app_name, title, text);
                if (!shown) return call.responder.reject(shown.error());
                call.responder.resolve(nullptr);
              });
  };
  service.page_script = kNotificationScript;
  return service;
}

}  // namespace zd
