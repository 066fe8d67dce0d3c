#include "gtk/web_view.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "gtk/bridge.h"
#include "gtk/dialogs.h"
#include "gtk/drag_drop.h"
#include "gtk/glib_ptr.h"
#include "gtk/navigation.h"
#include "gtk/render_mode.h"
#include "gtk/scheme.h"
#include "media_permission.h"
#include "page_recovery.h"
#include "paths.h"
#include "shell.h"
#include "web_storage.h"

namespace zd {

namespace {

// Storage under the application data directory, so local storage survives restarts, made private first
// (web_storage.h); without a data directory, nothing is kept.
GObjectPtr<WebKitWebsiteDataManager> data_manager(const Shell& shell) {
  const auto cache_dir = app_cache_dir(shell.context().identifier);
  if (!shell.data_dir() || !cache_dir)
    return GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
  auto storage = prepare_web_storage(*shell.data_dir(), *cache_dir, shell.context().app_scheme);
  if (!storage) {
    // The web view still keeps its storage there; only its privacy could not be arranged.
    std::fprintf(stderr, "could not make the web view's storage private: %s\n", storage.error().c_str());
    storage = WebStorage{*shell.data_dir() / "webview", *cache_dir / "webview"};
  }
  return GObjectPtr<WebKitWebsiteDataManager>(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", storage->data.c_str(),
                   "base-cache-directory", storage->cache.c_str(), nullptr)));
}

// The shell's page script, before any script of the page, in the main frame.
void add_page_scripts(WebKitUserContentManager* content, const Shell& shell) {
  const std::string scripts = shell.page_script();
  UserScriptPtr script(webkit_user_script_new(scripts.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

void enable_feature(WebKitSettings* settings, std::string_view identifier) {
  FeatureListPtr features(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (identifier == webkit_feature_get_identifier(feature))
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
}

constexpr const char* kMicrophoneQuestion = "Allow dictation to use the microphone?";
constexpr const char* kMicrophoneDetail =
    "Dictation in the chat turns what you say into text. Your answer holds until the app quits.";

// The microphone's permission for one web view: the user's answer once given, and the requests that wait
// for it while the question is open (answered together).
struct MicrophoneGate {
  Shell* shell;
  std::optional<bool> remembered;
  std::vector<GObjectPtr<WebKitPermissionRequest>> waiting;
};

void settle(WebKitPermissionRequest* request, bool allowed) {
  if (allowed)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
}

// Asks the user, modal to the view's window; closing the question without an answer denies.
void ask_for_microphone(WebKitWebView* view, const std::shared_ptr<MicrophoneGate>& gate) {
  const AppContext& ctx = gate->shell->context();
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWidget* dialog =
      gtk_message_dialog_new(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                             GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", kMicrophoneQuestion);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kMicrophoneDetail);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Deny", GTK_RESPONSE_REJECT, "_Allow", GTK_RESPONSE_ACCEPT,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  gtk_window_set_title(GTK_WINDOW(dialog), ctx.window.title.c_str());
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        auto& gate = **static_cast<std::shared_ptr<MicrophoneGate>*>(data);
        const bool allowed = response == GTK_RESPONSE_ACCEPT;
        gate.remembered = allowed;
        for (auto& request : std::exchange(gate.waiting, {})) settle(request.get(), allowed);
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      new std::shared_ptr<MicrophoneGate>(gate),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<MicrophoneGate>*>(data); },
      GConnectFlags{});
  gtk_widget_show(dialog);
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  // Other permissions (notifications, device lists, …) keep WebKit's own answer.
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  const auto& gate = *static_cast<std::shared_ptr<MicrophoneGate>*>(data);
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  const char* page = webkit_web_view_get_uri(view);
  const MediaRequest asked{page ? page : "", webkit_user_media_permission_is_for_audio_device(media) != FALSE,
                           webkit_user_media_permission_is_for_video_device(media) != FALSE,
                           webkit_user_media_permission_is_for_display_device(media) != FALSE};
  switch (decide_media_request(gate->shell->context().app_origin(), asked, gate->remembered)) {
    case MediaAnswer::Allow:
      settle(request, true);
      break;
    case MediaAnswer::Deny:
      settle(request, false);
      break;
    case MediaAnswer::AskUser:
      gate->waiting.push_back(add_ref(request));
      if (gate->waiting.size() == 1) ask_for_microphone(view, gate);
      break;
  }
  return TRUE;
}

// Dictation records the microphone: media streams and the recorder on, and the permission answered here.
void enable_microphone(WebKitWebView* view, WebKitSettings* settings, Shell& shell, bool automation) {
  webkit_settings_set_enable_media_stream(settings, TRUE);
  enable_feature(settings, "MediaRecorder");
  // Test builds record from WebKit's stand-in devices: the machines that run the tests have no microphone.
  webkit_settings_set_enable_mock_capture_devices(settings, automation);
  g_signal_connect_data(
      view, "permission-request", G_CALLBACK(on_permission_request),
      new std::shared_ptr<MicrophoneGate>(std::make_shared<MicrophoneGate>(MicrophoneGate{&shell, {}, {}})),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<MicrophoneGate>*>(data); },
      GConnectFlags{});
}

#ifdef ZUDODURE_AUTOMATION
// WebKitWebDriver's session drives this window's web view instead of opening one of its own.
struct AutomationTarget {
  WebKitWebView* view;  // borrowed: the context lives as long as the view
  std::string name;
};

void allow_automation(WebKitWebContext* context, WebKitWebView* view, const Shell& shell) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  auto on_started = +[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const auto& target = *static_cast<AutomationTarget*>(data);
    ApplicationInfoPtr info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), target.name.c_str());
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) {
                       return WEBKIT_WEB_VIEW(view);
                     }),
                     target.view);
  };
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(on_started),
      new AutomationTarget{view, shell.context().product_name},
      [](gpointer p, GClosure*) { delete static_cast<AutomationTarget*>(p); }, GConnectFlags{});
}
#endif

// A page whose process ends abnormally leaves an empty window while the daemons run on: it is loaded
// again, or, when it ends again soon after, the user is asked whether to load it again or quit
// (page_recovery.h).
struct PageRecovery {
  Shell* shell;
  PageRestarts restarts;
  bool asking = false;  // the question is on screen
};

void reload_after_end(WebKitWebView* view, Shell& shell, PageEnd end) {
  load_start_page(view, shell, restart_query(end));
}

void recover_page(WebKitWebView* view, Shell& shell) {
  auto on_terminated = +[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    auto& recovery = *static_cast<PageRecovery*>(data);
    const PageEnd end =
        reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? PageEnd::OutOfMemory : PageEnd::Crashed;
    const char* what = end == PageEnd::OutOfMemory ? "exceeded its memory limit" : "crashed";
    if (recovery.asking) return;
    if (after_page_ended(recovery.restarts, RecoveryClock::now()) == PageRecoveryStep::Reload) {
      std::fprintf(stderr, "the page's process %s; loading the page again\n", what);
      return reload_after_end(view, *recovery.shell, end);
    }
    std::fprintf(stderr, "the page's process %s again within a minute; asking whether to load it again\n",
                 what);
    recovery.asking = true;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // The dialog goes with the window, and the view and this record with it: neither outlives the answer.
    ask_page_keeps_stopping(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                            recovery.shell->context().window.title, end, [view, &recovery, end](bool reload) {
                              recovery.asking = false;
                              if (!reload) {
                                std::fprintf(stderr,
                                             "the page keeps stopping; quitting at the user's word\n");
                                return recovery.shell->request_exit(0);
                              }
                              std::fprintf(stderr, "loading the page again at the user's word\n");
                              reloaded_by_user(recovery.restarts, RecoveryClock::now());
                              reload_after_end(view, *recovery.shell, end);
                            });
  };
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_terminated), new PageRecovery{&shell, {}},
      [](gpointer p, GClosure*) { delete static_cast<PageRecovery*>(p); }, GConnectFlags{});
}

}  // namespace

WebKitWebView* create_web_view(Shell& shell) {
  const AppContext& ctx = shell.context();
  auto storage = data_manager(shell);
  GObjectPtr<WebKitWebContext> context(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", storage.get(), nullptr)));
  auto answers = std::make_shared<AnswerStore>();
  register_asset_scheme(context.get(), ctx.app_scheme, ctx.assets, page_content_policy(ctx), answers);

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  attach_bridge(content.get(), shell, answers);
  add_page_scripts(content.get(), shell);

  gboolean automation = FALSE;
#ifdef ZUDODURE_AUTOMATION
  automation = TRUE;
#endif
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                   content.get(), "is-controlled-by-automation", automation, nullptr));
#ifdef ZUDODURE_AUTOMATION
  allow_automation(context.get(), view, shell);
#endif
  guard_navigation(view, shell);
  recover_page(view, shell);
  if (ctx.window.drag_drop_enabled) attach_drag_drop_events(shell, view);
  // A new page starts with no listeners: those of the old page must not swallow events meant for it.
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer shell) {
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<Shell*>(shell)->listeners().clear();
                   }),
                   &shell);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // The Web Inspector and its "Inspect Element" menu item only where automation is allowed (test builds).
  webkit_settings_set_enable_developer_extras(settings, automation);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  enable_microphone(view, settings, shell, automation);
  if (!has_render_node("/dev/dri"))
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);  // no GPU
  return view;
}

void load_start_page(WebKitWebView* view, Shell& shell, std::string_view query) {
  std::string url = shell.context().app_origin() + "/" + shell.context().window.url;
  if (!query.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + std::string(query);
  webkit_web_view_load_uri(view, url.c_str());
}

}  // namespace zd
