// Notifications: the desktop notification service stands in for the permission the page asks for. It
// counts as granted while a notification server is reachable on the session bus. Bus calls may wait, so
// every command body runs on the worker pool. The page script replaces the page's Notification object.
#include "gtk/notifications.h"

#include "gtk/desktop_notifications.h"
#include "gtk/glib_ptr.h"
#include "shell.h"

namespace zd {

namespace {

// Installed as the service's page script: it replaces window.Notification with a class that
// forwards to the commands below through bridge.invoke. Constructing a notification calls notify
// and fires "show" or "error". Notification.permission starts as "default" and becomes "granted"
// only if is_permission_granted returns true. requestPermission maps a "prompt" answer to
// "default" and a failed call to "denied".
constexpr const char* kNotificationScript = R"js((() => {
  const bridge = window.__ZUDODURE__;
  if (!bridge) return;
  let permission = "default";
  const settle = (answer) => {
    // The platform's "prompt" answers mean: not decided yet.
    permission = answer === "prompt" || answer === "prompt-with-rationale" ? "default" : String(answer);
    return permission;
  };
  bridge.invoke("plugin:notification|is_permission_granted", {})
    .then((granted) => { if (granted === true) permission = "granted"; }, () => {});
  class Notification extends EventTarget {
    constructor(title, options = {}) {
      super();
      this.title = String(title);
      this.body = options && options.body !== undefined ? String(options.body) : "";
      this.tag = options && options.tag !== undefined ? String(options.tag) : "";
      this.data = options ? options.data : undefined;
      this.onclick = null; this.onshow = null; this.onerror = null; this.onclose = null;
      bridge.invoke("plugin:notification|notify", { title: this.title, body: this.body }).then(
        () => { const e = new Event("show"); this.dispatchEvent(e); if (this.onshow) this.onshow(e); },
        () => { const e = new Event("error"); this.dispatchEvent(e); if (this.onerror) this.onerror(e); });
    }
    static get permission() { return permission; }
    static requestPermission(callback) {
      const answer = bridge.invoke("plugin:notification|request_permission", {}).then(settle, () => settle("denied"));
      if (typeof callback === "function") answer.then(callback);
      return answer;
    }
  }
  Object.defineProperty(window, "Notification", { value: Notification, writable: true, configurable: true });
})();)js";

GObjectPtr<GDBusConnection> session_bus() {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  // Any lookup error is freed and dropped; the caller only sees a null bus.
  GErrorPtr owned(error);
  return bus;
}

// Runs `body` with the session bus (null when there is none) on the worker pool.
using BusCommand = std::function<void(GDBusConnection*, const Invocation&)>;
ServiceCommand on_bus(BusCommand body) {
  return [body = std::move(body)](Shell& shell, Invocation& call) {
    // The worker captures its own copy of the Invocation, so it can still respond after the
    // command returns; the bus lookup also happens on the worker.
    shell.workers().spawn([body, call] { body(session_bus().get(), call); });
  };
}

}  // namespace

Service notification_service() {
  Service service;
  service.name = "notification";
  service.commands["is_permission_granted"] = on_bus([](GDBusConnection* bus, const Invocation& call) {
    // Resolves with a JSON boolean.
    call.responder.resolve(desktop_notifications_reachable(bus));
  });
  service.commands["request_permission"] = on_bus([](GDBusConnection* bus, const Invocation& call) {
    // Runs the same reachability check as is_permission_granted but answers with the page's
    // permission strings; it never answers "default".
    call.responder.resolve(desktop_notifications_reachable(bus) ? "granted" : "denied");
  });
  service.commands["notify"] = [](Shell& shell, Invocation& call) {
    auto title = arg_string(call, "title");
    // An invalid title is rejected before any bus work starts.
    if (!title) return call.responder.reject(title.error());
    auto body = call.args.value("body", nlohmann::json());
    // The body may be missing, null or a string; for example, a number is rejected with a type
    // error.
    if (!body.is_null() && !body.is_string())
      return call.responder.reject(arg_error(call, "body", "invalid type: expected a string"));
    // The product name becomes the notification's application name.
    std::string app_name = shell.context().product_name;
    std::string text = body.is_null() ? "" : body.get<std::string>();
    // Validation runs on the calling thread; only the send moves to the worker pool, with the
    // title and text copied into the closure.
    on_bus([app_name, title = *title, text](GDBusConnection* bus, const Invocation& call) {
      auto sent = send_desktop_notification(bus, app_name, title, text);
      if (!sent) return call.responder.reject(sent.error());
      // Success resolves with null; failure rejects with the bus's error text.
      call.responder.resolve(nullptr);
    })(shell, call);
  };
  service.page_script = kNotificationScript;
  return service;
}

}  // namespace zd
