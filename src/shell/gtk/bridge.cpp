#include "gtk/bridge.h"

#include <memory>

#include "gtk/bridge_script.h"
#include "gtk/glib_ptr.h"
#include "gtk/main_loop.h"
#include "shell.h"

namespace zd {

namespace {

constexpr const char* kMalformed = "malformed command message";
constexpr const char* kUnanswered = "the command ended without an answer";

struct BridgeTarget {
  Shell* shell;
  WebKitWebView* view;  // borrowed: the content manager's handler goes with the view
};

// The page's pending promise. Answered and released on the main loop only, whichever thread answers; a
// call that was dropped unanswered is rejected rather than left pending.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)), js_(add_ref(js)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (reply_) settle(std::move(reply_), std::move(js_), false, kUnanswered);
  }
  void answer(bool ok, std::string payload) {
    settle(std::move(reply_), std::move(js_), ok, std::move(payload));
  }

 private:
  static void settle(ScriptReplyPtr reply, GObjectPtr<JSCContext> js, bool ok, std::string payload) {
    post_to_main_loop([reply = reply.release(), js = js.release(), ok, payload = std::move(payload)] {
      ScriptReplyPtr owned_reply(reply);
      GObjectPtr<JSCContext> owned_js(js);
      if (ok) {
        GObjectPtr<JSCValue> result(jsc_value_new_string(js, payload.c_str()));
        webkit_script_message_reply_return_value(reply, result.get());
      } else {
        webkit_script_message_reply_return_error_message(reply, payload.c_str());
      }
    });
  }
  ScriptReplyPtr reply_;
  GObjectPtr<JSCContext> js_;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  const auto& target = *static_cast<BridgeTarget*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  Responder responder([pending](bool ok, std::string payload) { pending->answer(ok, std::move(payload)); });

  GCharPtr text(jsc_value_to_string(value));
  auto message = nlohmann::json::parse(text ? text.get() : "", nullptr, false);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    responder.reject(kMalformed);
    return TRUE;
  }
  Invocation call;
  call.name = message["cmd"].get<std::string>();
  if (auto args = message.find("args"); args != message.end() && args->is_object())
    call.args = std::move(*args);
  const char* page = webkit_web_view_get_uri(target.view);
  call.caller = {target.shell->context().window.label, page ? page : ""};
  call.responder = std::move(responder);
  target.shell->dispatch(std::move(call));
  return TRUE;
}

}  // namespace

void attach_bridge(WebKitUserContentManager* content, WebKitWebView* view, Shell& shell) {
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect_data(
      content, signal.c_str(), G_CALLBACK(on_message), new BridgeTarget{&shell, view},
      [](gpointer p, GClosure*) { delete static_cast<BridgeTarget*>(p); }, GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandlerName,
                                                                         nullptr);
}

}  // namespace zd
