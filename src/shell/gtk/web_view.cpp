#include "gtk/web_view.h"

#include "gtk/bridge.h"
#include "gtk/bridge_script.h"
#include "gtk/drag_drop.h"
#include "gtk/glib_ptr.h"
#include "gtk/scheme.h"
#include "shell.h"

namespace zd {

namespace {

// Storage under the application data directory, so local storage survives restarts; without one, nothing
// is kept.
GObjectPtr<WebKitWebsiteDataManager> data_manager(const Shell& shell) {
  if (!shell.data_dir())
    return GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
  auto base = (*shell.data_dir() / "webview").string();
  auto cache = (*shell.data_dir() / "webview-cache").string();
  return GObjectPtr<WebKitWebsiteDataManager>(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", base.c_str(),
                   "base-cache-directory", cache.c_str(), nullptr)));
}

// The bridge first, then every service's page script, before any script of the page, in the main frame.
void add_page_scripts(WebKitUserContentManager* content, const Shell& shell) {
  std::string scripts = kBridgeScript;
  for (const auto& service : shell.services())
    if (!service.page_script.empty()) scripts += "\n" + service.page_script;
  UserScriptPtr script(webkit_user_script_new(scripts.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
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

}  // namespace

WebKitWebView* create_web_view(Shell& shell) {
  const AppContext& ctx = shell.context();
  auto storage = data_manager(shell);
  GObjectPtr<WebKitWebContext> context(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", storage.get(), nullptr)));
  register_asset_scheme(context.get(), ctx.app_scheme, ctx.assets);

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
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
  attach_bridge(content.get(), view, shell);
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
  return view;
}

void load_start_page(WebKitWebView* view, Shell& shell) {
  const std::string url = shell.context().app_origin() + "/" + shell.context().window.url;
  webkit_web_view_load_uri(view, url.c_str());
}

}  // namespace zd
