// Benchmark baseline: the least a WebKitGTK window needs to show the front-end. It reads the built page
// (a directory such as build/web-dist) into memory at start, serves it from a custom scheme and shows it
// in one window; no services, no bridge, no compressed asset table. Like the test build of the
// application, it lets WebKitWebDriver drive its view, so both are started and timed the same way.
// Usage: bare_window DIST_DIR
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Page {
  std::map<std::string, std::string> files;  // URL path -> bytes
};

std::string content_type(const std::string& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html"},  {".js", "text/javascript"}, {".css", "text/css"},
      {".png", "image/png"},   {".svg", "image/svg+xml"},  {".json", "application/json"},
      {".woff2", "font/woff2"}};
  auto it = types.find(std::filesystem::path(path).extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

Page read_page(const std::filesystem::path& dir) {
  Page page;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    page.files["/" + std::filesystem::relative(entry.path(), dir).generic_string()] = bytes.str();
  }
  return page;
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* page = static_cast<Page*>(data);
  auto it = page->files.find(webkit_uri_scheme_request_get_path(request));
  if (it == page->files.end()) it = page->files.find("/index.html");
  GInputStream* stream = g_memory_input_stream_new_from_data(it->second.data(), it->second.size(), nullptr);
  webkit_uri_scheme_request_finish(request, stream, it->second.size(), content_type(it->first).c_str());
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return 2;
  static Page page = read_page(argv[1]);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "bench", serve, &page, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        "bench");
  webkit_web_context_set_automation_allowed(context, TRUE);
  static WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                            "is-controlled-by-automation", TRUE, nullptr));
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { return view; }),
                                      nullptr);
                   }),
                   nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
