#include "gtk/bridge.h"

#include <memory>

#include "call_message.h"
#include "gtk/bridge_script.h"
#include "gtk/glib_ptr.h"
#include "gtk/main_loop.h"
#include "page_scripts/bridge_relay_js.h"
#include "shell.h"

namespace zd {

namespace {

constexpr const char* kUnanswered = "the command ended without an answer";

struct BridgeTarget {
  Shell* shell;
  std::shared_ptr<AnswerStore> answers;
};

// The page's pending promise. Answered and released on the main loop only, whichever thread answers; a
// call that was dropped unanswered is rejected rather than left pending. A large answer is left in the
// store and the page is told where to fetch it.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js, std::shared_ptr<AnswerStore> answers)
      : reply_(webkit_script_message_reply_ref(reply)), js_(add_ref(js)), answers_(std::move(answers)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (reply_) settle(false, kUnanswered);
  }
  void answer(bool ok, std::string payload) {
    if (ok && payload.size() >= kFetchedAnswerSize) return settle_fetched(answers_->put(std::move(payload)));
    settle(ok, std::move(payload));
  }

 private:
  void settle(bool ok, std::string payload) {
    post_to_main_loop([reply = reply_.release(), js = js_.release(), ok, payload = std::move(payload)] {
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
  // {answer: PATH}: the relay fetches the answer's text from the application's scheme.
  void settle_fetched(std::string path) {
    post_to_main_loop([reply = reply_.release(), js = js_.release(), path = std::move(path)] {
      ScriptReplyPtr owned_reply(reply);
      GObjectPtr<JSCContext> owned_js(js);
      GObjectPtr<JSCValue> result(jsc_value_new_object(js, nullptr, nullptr));
      GObjectPtr<JSCValue> where(jsc_value_new_string(js, path.c_str()));
      jsc_value_object_set_property(result.get(), "answer", where.get());
      webkit_script_message_reply_return_value(reply, result.get());
    });
  }
  ScriptReplyPtr reply_;
  GObjectPtr<JSCContext> js_;
  std::shared_ptr<AnswerStore> answers_;
};

// The text of a property of the relay's message; empty when it is missing or not a text.
std::string text_property(JSCValue* message, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(message, name));
  if (!value || !jsc_value_is_string(value.get())) return {};
  GCharPtr text(jsc_value_to_string(value.get()));
  return text ? text.get() : "";
}

// One call from the relay: {page, mainFrame, call}. Who sent it comes from this message alone (the relay
// reads its own document's address), never from what the main frame shows by the time it arrives.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  const auto& target = *static_cast<BridgeTarget*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), target.answers);
  Responder responder([pending](bool ok, std::string payload) { pending->answer(ok, std::move(payload)); });

  if (!jsc_value_is_object(value)) {
    responder.reject(std::string(kMalformedCall));
    return TRUE;
  }
  GObjectPtr<JSCValue> main_frame(jsc_value_object_get_property(value, "mainFrame"));
  Caller caller{
      target.shell->context().window.label, text_property(value, "page"),
      main_frame && jsc_value_is_boolean(main_frame.get()) && jsc_value_to_boolean(main_frame.get())};
  auto message = parse_call_message(text_property(value, "call"));
  if (!message) {
    responder.reject(message.error());
    return TRUE;
  }
  target.shell->dispatch(Invocation{std::move(message->name), std::move(message->args), std::move(caller),
                                    std::move(responder)});
  return TRUE;
}

}  // namespace

void attach_bridge(WebKitUserContentManager* content, Shell& shell, std::shared_ptr<AnswerStore> answers) {
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect_data(
      content, signal.c_str(), G_CALLBACK(on_message), new BridgeTarget{&shell, std::move(answers)},
      [](gpointer p, GClosure*) { delete static_cast<BridgeTarget*>(p); }, GConnectFlags{});
  // In the bridge's own world: page scripts, of any frame, cannot reach it.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandlerName,
                                                                         kBridgeWorld);
  const std::string relay_script(kBridgeRelayScript);
  UserScriptPtr relay(webkit_user_script_new_for_world(
      relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kBridgeWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, relay.get());
}

}  // namespace zd
