/*
 * Builds and runs the single-window GTK/WebKit shell. ShellBuilder collects services, shared state
 * and handlers; build() starts GTK and runs each service's init in order, core services first.
 * run() installs signal handlers and posts a first job that opens the window, runs the set-up hook
 * and reports Ready, then spins gtk_main until request_exit quits it. Page scripts reach native
 * code through a script message whose reply is finished later on the main loop via post().
 * dispatch() sends "plugin:" commands to services after an access check and everything else to the
 * invoke handler.
 */
#include "shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <thread>

#include "bridge_script.h"
#include "drag_drop.h"
#include "gobject_ptr.h"
#include "paths.h"
#include "services.h"

namespace zd {

namespace {
// Used both when no service has the requested name and when the named service lacks the command.
constexpr const char* kNotSupported = "not supported on this platform";

// This launch's arguments without the program name; main() takes none, so they come from /proc.
std::vector<std::string> read_launch_args() {
  std::vector<std::string> args;
  gchar* contents = nullptr;
  gsize size = 0;
  if (!g_file_get_contents("/proc/self/cmdline", &contents, &size, nullptr)) return args;
  std::string all(contents, size);
  g_free(contents);
  // /proc/self/cmdline ends each argument with a NUL. For "app\0--x\0" the loop yields "app"
  // (start 0, end 3) and "--x" (start 4, end 7), then start becomes 8, the size, so the final NUL
  // adds no empty argument.
  for (std::size_t start = 0; start < all.size();) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  // Drops the program name; run() puts /proc/self/exe in its place when it relaunches.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

// Both the load URL in open_main_window and the locality check in dispatch come from this one
// origin, so they always agree.
std::string scheme_origin(const AppContext& ctx) {
  return ctx.app_scheme + "://localhost";
}

bool page_is_local(const AppContext& ctx, std::string_view url) {
  const std::string origin = scheme_origin(ctx);
  return url == origin || url.starts_with(origin + "/");
}
}  // namespace

// Holds the GTK/WebKit objects and the per-run state. The static callbacks get this Impl as their
// user data and reach the Shell through its back pointer.
struct Shell::Impl {
  Shell* shell = nullptr;
  GObjectPtr<WebKitWebContext> web_context;
  GObjectPtr<WebKitUserContentManager> content;
  GtkWidget* window = nullptr;    // owned by GTK once shown
  WebKitWebView* view = nullptr;  // owned by the window
  RunEventHandler on_run_event;
  int exit_code = 0;
  bool exit_requested = false;
  bool restart = false;
  std::map<std::string, std::map<long, bool>> listeners;  // event -> listener ids
  // Ids start at 1 and are never reused, even after listeners is cleared on a new page, so an id
  // held by an old page can never remove a new listener.
  long next_listener = 1;
  std::string theme;  // "" follows the system

  static void serve_asset(WebKitURISchemeRequest* request, gpointer data);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_signal(gpointer data);
  void open_main_window();
};

// ---- main loop --------------------------------------------------------------------------------------

void Shell::post(std::function<void()> job) {
  // GLib takes only a raw pointer, so the job lives on the heap. Returning G_SOURCE_REMOVE runs it
  // once, and the destroy callback then frees it. The idle source goes to the default main
  // context, the one gtk_main runs.
  auto* heap = new std::function<void()>(std::move(job));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// ---- builder ----------------------------------------------------------------------------------------

ShellBuilder::ShellBuilder() : state_(std::make_unique<SharedState>()) {}

ShellBuilder& ShellBuilder::plugin(Service service) {
  services_.push_back(std::move(service));
  return *this;
}
ShellBuilder& ShellBuilder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}
ShellBuilder& ShellBuilder::setup(SetupHandler handler) {
  setup_ = std::move(handler);
  return *this;
}

// Fails before creating the shell when no display can be opened.
std::expected<std::unique_ptr<Shell>, std::string> ShellBuilder::build(AppContext context) {
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(std::string("cannot open a display for the window"));
  // Uses plain new because the constructor is private; ShellBuilder is a friend.
  std::unique_ptr<Shell> shell(new Shell(std::move(context), std::move(state_), std::move(services_),
                                         std::move(invoke_), std::move(setup_)));
  for (auto& service : shell->services_) {
    if (!service.init) continue;
    // The first failing init stops the build; the shell is then destroyed with the returned error,
    // and later services never initialise.
    if (auto ok = service.init(*shell); !ok)
      return std::unexpected("failed to initialise the " + service.name + " service: " + ok.error());
  }
  return shell;
}

// ---- shell ------------------------------------------------------------------------------------------

Shell::Shell(AppContext context, std::unique_ptr<SharedState> state, std::vector<Service> services,
             InvokeHandler invoke, SetupHandler setup)
    : context_(std::move(context)),
      state_(std::move(state)),
      workers_(std::make_unique<TaskPool>(std::max(4u, std::thread::hardware_concurrency()))),
      blocking_(std::make_unique<TaskPool>(8)),
      services_(std::move(services)),
      invoke_(std::move(invoke)),
      setup_(std::move(setup)),
      impl_(std::make_unique<Impl>()) {
  // app_ is declared after state_ and both pools, so it is destroyed before the objects it refers
  // to.
  app_ = std::make_unique<AppHandle>(AppHandle{*state_, app_data_dir(context_.identifier), resource_dir(),
                                               *workers_, *blocking_, open_with_system});
  impl_->shell = this;
  // Core services answer first; the registered ones keep their order.
  auto core = core_services();
  // Runs inside build() before the init loop, so the core services also initialise first.
  services_.insert(services_.begin(), std::make_move_iterator(core.begin()),
                   std::make_move_iterator(core.end()));
  launch_args = read_launch_args();
}

Shell::~Shell() = default;

bool Shell::has_main_window() const {
  return impl_->window != nullptr;
}
void* Shell::main_window() const {
  return impl_->window;
}

void Shell::focus_main_window() {
  if (impl_->window) gtk_window_present(GTK_WINDOW(impl_->window));
}

// Before the window opens and after run() clears the view, events are dropped.
void Shell::emit(const std::string& event, const nlohmann::json& payload) {
  if (!impl_->view) return;
  // The event name goes through JSON so it arrives as a quoted, escaped string literal. The guard
  // makes the call do nothing on a page where the bridge object isn't defined.
  std::string script = "window.__ZUDODURE__ && window.__ZUDODURE__.__dispatch(" +
                       nlohmann::json(event).dump() + "," + payload.dump() + ");";
  webkit_web_view_evaluate_javascript(impl_->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

bool Shell::has_listener(const std::string& event) const {
  auto it = impl_->listeners.find(event);
  return it != impl_->listeners.end() && !it->second.empty();
}

// Only the first request counts: its code is kept, and later calls, including repeated signals,
// return at once.
void Shell::request_exit(int code) {
  if (impl_->exit_requested) return;
  impl_->exit_requested = true;
  impl_->exit_code = code;
  if (impl_->on_run_event) impl_->on_run_event(*this, RunEvent::ExitRequested);  // never vetoed
  // Ends gtk_main in run(), which then sends the Exit event and cleans up.
  gtk_main_quit();
}

// run() reads the flag after the loop ends and relaunches the process with the same arguments.
void Shell::request_restart() {
  impl_->restart = true;
  request_exit(0);
}

void Shell::set_window_theme(const std::string& theme) {
  impl_->theme = theme;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    // An empty theme clears the app's dark preference so GTK's own setting applies again.
    if (theme.empty()) {
      gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
    } else {
      // Any value other than "dark" is treated as light.
      g_object_set(settings, "gtk-application-prefer-dark-theme", theme == "dark" ? TRUE : FALSE, nullptr);
    }
  }
}

std::string Shell::window_theme() const {
  // A theme set through set_window_theme wins over the desktop settings.
  if (!impl_->theme.empty()) return impl_->theme;
  gboolean dark = FALSE;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  if (!dark) {
    // Follow the desktop theme's name when it says it is dark.
    gchar* name = nullptr;
    if (GtkSettings* settings = gtk_settings_get_default())
      g_object_get(settings, "gtk-theme-name", &name, nullptr);
    GCharPtr owned(name);
    // If prefer-dark is off, a desktop theme named "Foo-dark" still reports dark, but "Foo-Dark"
    // does not, because the suffix test is case-sensitive.
    dark = name && g_str_has_suffix(name, "-dark");
  }
  return dark ? "dark" : "light";
}

long Shell::add_listener(const std::string& event) {
  long id = impl_->next_listener++;
  // The bool is only a placeholder; an event counts as listened to while its inner map has any
  // entry.
  impl_->listeners[event][id] = true;
  return id;
}

void Shell::remove_listener(const std::string& event, long id) {
  auto it = impl_->listeners.find(event);
  // Erasing an unknown event or id does nothing.
  if (it != impl_->listeners.end()) it->second.erase(id);
}

void Shell::dispatch(Invocation call) {
  std::string_view name = call.name;
  // Only "plugin:" names go to services; every other name goes to the invoke handler.
  if (name.starts_with("plugin:")) {
    auto bar = name.find('|');
    // "plugin:fs" has no bar, so it is rejected as not found.
    if (bar == std::string_view::npos) return call.responder.reject("command " + call.name + " not found");
    auto granted =
        check_access(context_.access, name, call.window_label, page_is_local(context_, call.page_url));
    if (!granted) return call.responder.reject(granted.error());
    // For "plugin:fs|read" the bar is at index 9, so the service is "fs" (substr(7, 2)) and the
    // command is "read".
    std::string_view service = name.substr(7, bar - 7), command = name.substr(bar + 1);
    for (auto& s : services_) {
      if (s.name != service) continue;
      auto it = s.commands.find(command);
      // The first service with a matching name decides; a later service of the same name is never
      // asked.
      if (it == s.commands.end()) break;
      return it->second(*this, call);
    }
    return call.responder.reject(std::string(kNotSupported));
  }
  // The invoke handler returns true when it has taken the call; false falls through to not found.
  if (invoke_ && invoke_(*app_, call)) return;
  call.responder.reject("command " + call.name + " not found");
}

// ---- web view ---------------------------------------------------------------------------------------

void Shell::Impl::serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  // Serves plain assets with no policy header and no answer store.
  auto* impl = static_cast<Impl*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = resolve_asset(impl->shell->context_.assets, path ? path : "/");
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The GBytes owns this string and deletes it when the response stream is done with it.
  auto* bytes = new std::string(std::move(asset->bytes));
  GBytesPtr gbytes(g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(gbytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(gbytes.get()))));
  webkit_uri_scheme_response_set_content_type(response.get(), asset->content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

gboolean Shell::Impl::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  GCharPtr text(jsc_value_to_string(value));
  JSCContext* js = jsc_value_get_context(value);
  // The reply may come from any thread and after this handler returns, so the context and the
  // reply are held until the posted job finishes.
  g_object_ref(js);
  webkit_script_message_reply_ref(reply);
  Responder responder([js, reply](bool ok, std::string payload) {
    // The answer is always handed to WebKit on the main loop, whichever thread calls the
    // responder.
    Shell::post([js, reply, ok, payload = std::move(payload)] {
      if (ok) {
        GObjectPtr<JSCValue> result(jsc_value_new_string(js, payload.c_str()));
        webkit_script_message_reply_return_value(reply, result.get());
      } else {
        webkit_script_message_reply_return_error_message(reply, payload.c_str());
      }
      // Releases the two references taken above, once for each reply that is sent.
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  });

  Invocation call;
  call.window_label = impl->shell->context_.window.label;
  // A page that has no URI yet is checked as an empty URL, which is never local.
  call.page_url = impl->view ? (webkit_web_view_get_uri(impl->view) ?: "") : "";
  call.responder = responder;
  // Parses without exceptions: bad JSON comes back as a discarded value and is rejected below.
  auto message = nlohmann::json::parse(text ? text.get() : "", nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") ||
      !message["cmd"].is_string()) {
    responder.reject("malformed command message");
    // Returning TRUE tells WebKit this handler owns the reply, which is finished later through the
    // responder.
    return TRUE;
  }
  call.name = message["cmd"].get<std::string>();
  // Args that are missing or aren't an object leave call.args at its default.
  if (message.contains("args") && message["args"].is_object()) call.args = message["args"];
  impl->shell->dispatch(std::move(call));
  return TRUE;
}

gboolean Shell::Impl::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<Impl*>(data)->shell->request_exit(0);
  // Blocking the default close keeps the view alive until run() destroys the window after the
  // loop.
  return TRUE;  // the window goes with the shell's own clean-up
}

gboolean Shell::Impl::on_signal(gpointer data) {
  static_cast<Impl*>(data)->shell->request_exit(0);
  // The signal source stays installed; a second signal reaches request_exit and is ignored there.
  return G_SOURCE_CONTINUE;
}

void Shell::Impl::open_main_window() {
  const AppContext& ctx = shell->context_;
  const WindowConfig& w = ctx.window;

  GObjectPtr<WebKitWebsiteDataManager> data_manager;
  // With a data directory, storage and cache persist under "webview" and "webview-cache"; without
  // one, the session keeps nothing on disk.
  if (shell->app_->data_dir) {
    auto base = (*shell->app_->data_dir / "webview").string();
    auto cache = (*shell->app_->data_dir / "webview-cache").string();
    data_manager.reset(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", base.c_str(),
                     "base-cache-directory", cache.c_str(), nullptr)));
  } else {
    data_manager.reset(webkit_website_data_manager_new_ephemeral());
  }
  web_context.reset(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager.get(), nullptr)));
  // Registered as secure and CORS-enabled, so the app's pages get a secure context and may make
  // cross-origin requests.
  webkit_web_context_register_uri_scheme(web_context.get(), ctx.app_scheme.c_str(), serve_asset, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, ctx.app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, ctx.app_scheme.c_str());

  content.reset(webkit_user_content_manager_new());
  // The bridge script comes first so that service scripts, such as one that replaces the page's
  // Notification object, can build on it. Injecting at document start in the top frame puts them
  // in place before any page script runs.
  std::string scripts = kBridgeScript;
  for (const auto& s : shell->services_)
    if (!s.page_script.empty()) scripts += "\n" + s.page_script;
  WebKitUserScript* script =
      webkit_user_script_new(scripts.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);
  g_signal_connect(content.get(), "script-message-with-reply-received::zudodure", G_CALLBACK(on_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kBridgeHandlerName,
                                                                         nullptr);

  gboolean automation = FALSE;
#ifdef ZUDODURE_AUTOMATION
  automation = TRUE;
  webkit_web_context_set_automation_allowed(web_context.get(), TRUE);
#endif
  // The web view must be created with this content manager; scripts and message handlers added to
  // it apply to every page the view loads.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(),
                                      "user-content-manager", content.get(), "is-controlled-by-automation",
                                      automation, nullptr));
#ifdef ZUDODURE_AUTOMATION
  g_signal_connect(web_context.get(), "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                     auto* impl = static_cast<Impl*>(data);
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, impl->shell->context_.product_name.c_str());
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                        return static_cast<Impl*>(d)->view;
                                      }),
                                      impl);
                   }),
                   this);
#endif
  // Drag-and-drop events are only wired up when the window config enables them.
  if (w.drag_drop_enabled) attach_drag_drop_events(*shell, view);
  // A new page starts with no handlers: listeners of the old one must not swallow events meant for it.
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     // Only the listener table is cleared; next_listener keeps counting.
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<Impl*>(data)->listeners.clear();
                   }),
                   this);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Developer tools and script clipboard access are turned on for every build.
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), w.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), w.width, w.height);
  GdkGeometry hints{};
  hints.min_width = w.min_width;
  hints.min_height = w.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  // The view also gets the minimum size, so the container can't shrink it below the window's
  // minimum hints.
  gtk_widget_set_size_request(GTK_WIDGET(view), w.min_width, w.min_height);
  gtk_window_set_resizable(GTK_WINDOW(window), w.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), w.decorations);
  gtk_window_set_deletable(GTK_WINDOW(window), w.closable);
  gtk_window_set_keep_above(GTK_WINDOW(window), w.always_on_top);
  gtk_window_set_keep_below(GTK_WINDOW(window), w.always_on_bottom);
  if (w.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // The icon is used only if it is exactly 32×32 RGBA with 8-bit channels (4096 bytes); any other
  // size leaves the default icon.
  if (ctx.default_window_icon.size() == 32 * 32 * 4) {
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(ctx.default_window_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               32, 32, 32 * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);

  std::string url = scheme_origin(ctx) + "/" + w.url;
  webkit_web_view_load_uri(view, url.c_str());
  if (w.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (w.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
  // A window that isn't visible is still built and its page still loads; it just isn't shown.
  if (w.visible) gtk_widget_show_all(window);
  if (w.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
}

int Shell::run(RunEventHandler on_run_event) {
  impl_->on_run_event = std::move(on_run_event);
  // g_unix_signal_add runs on_signal on the main loop instead of in signal context, so it can call
  // into GTK safely.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, Impl::on_signal, impl_.get());

  // The loop's first turn is "ready": open the window, run the set-up hook, then report ready.
  post([this] {
    impl_->open_main_window();
    if (setup_) {
      if (auto ok = setup_(*this); !ok) {
        std::fprintf(stderr, "fatal: failed to set up the application: %s\n", ok.error().c_str());
        // A failing set-up hook ends the process at once, without the Exit event or any clean-up.
        std::abort();
      }
    }
    if (impl_->on_run_event) impl_->on_run_event(*this, RunEvent::Ready);
  });
  gtk_main();

  if (impl_->on_run_event) impl_->on_run_event(*this, RunEvent::Exit);
  // The window is destroyed here because on_delete blocked GTK's default close.
  if (impl_->window) gtk_widget_destroy(impl_->window);
  impl_->window = nullptr;
  // Clearing these makes emit and has_main_window see no window from here on.
  impl_->view = nullptr;
  if (impl_->restart) {
    // execv replaces the process image and does not return on success. On failure the error is
    // printed and run returns the exit code stored by request_restart, which is 0.
    std::vector<std::string> args = {"/proc/self/exe"};
    args.insert(args.end(), launch_args.begin(), launch_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    std::perror("relaunch failed");
  }
  return impl_->exit_code;
}

}  // namespace zd
