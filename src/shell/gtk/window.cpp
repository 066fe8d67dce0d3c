/*
 * Builds the top-level window from its configuration, presents it, and sets or reads the light or
 * dark preference through the default GtkSettings. Closing the window is handed to a
 * caller-supplied handler, which the signal closure owns and frees when the closure goes.
 * Geometry, flags and icons are set before the content is added, and maximize, fullscreen, show
 * and focus come last, so the window first appears in its final state.
 */
#include "gtk/window.h"

#include <vector>

#include "gtk/glib_ptr.h"
#include "gtk/icons.h"

namespace zd {

namespace {
using CloseHandler = std::function<void()>;

// Returning TRUE stops GTK's default handling, so the window is not destroyed here; the handler
// alone decides what closing does.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer handler) {
  (*static_cast<CloseHandler*>(handler))();
  return TRUE;  // the window goes with the shell's own clean-up
}
}  // namespace

GtkWidget* create_main_window(const WindowConfig& config, std::span<const unsigned char> icon_rgba,
                              std::span<const std::span<const unsigned char>> icon_pngs, GtkWidget* content,
                              std::function<void()> on_close) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // The content asks for the same minimum as the hints, so the window cannot be shrunk below it
  // either way.
  gtk_widget_set_size_request(content, config.min_width, config.min_height);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_keep_below(window, config.always_on_bottom);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // The window manager picks the size it shows (a task switcher wants more than 32 pixels).
  std::vector<GObjectPtr<GdkPixbuf>> icons;
  // Taken only when exactly 4096 bytes (32 × 32 × 4) are given. The pixbuf wraps those bytes
  // without copying, so they must stay valid while the window uses the icon.
  if (icon_rgba.size() == 32 * 32 * 4)
    icons.emplace_back(gdk_pixbuf_new_from_data(icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4,
                                                nullptr, nullptr));
  for (auto& icon : decode_icons(icon_pngs))
    if (gdk_pixbuf_get_width(icon.get()) > 32) icons.push_back(std::move(icon));
  GList* list = nullptr;
  // Prepending while walking backwards keeps the list in the vector's order. GTK takes its own
  // references, so only the list cells are freed below.
  for (auto it = icons.rbegin(); it != icons.rend(); ++it) list = g_list_prepend(list, it->get());
  gtk_window_set_icon_list(window, list);
  g_list_free(list);
  gtk_container_add(GTK_CONTAINER(window), content);
  g_signal_connect_data(
      widget, "delete-event", G_CALLBACK(on_delete), new CloseHandler(std::move(on_close)),
      [](gpointer handler, GClosure*) { delete static_cast<CloseHandler*>(handler); }, GConnectFlags{});

  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  if (config.visible) gtk_widget_show_all(widget);
  if (config.focus) gtk_widget_grab_focus(content);
  return widget;
}

void present_window(GtkWindow* window, const std::string& activation_token) {
  // With a token, GTK presents the window with it (X11: the launch's time stamp; Wayland: the activation
  // token), so the window manager raises it for the launch that asked.
  if (!activation_token.empty()) gtk_window_set_startup_id(window, activation_token.c_str());
  gtk_window_present(window);
}

void set_window_theme(std::string_view theme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // Resetting the property drops the application's choice, so the desktop's default applies again.
  if (theme.empty()) {
    gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
  } else {
    // Any value but "dark", such as "light", sets the preference to FALSE.
    g_object_set(settings, "gtk-application-prefer-dark-theme", theme == "dark" ? TRUE : FALSE, nullptr);
  }
}

std::string window_theme(std::string_view chosen) {
  if (!chosen.empty()) return std::string(chosen);
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  if (!dark && settings) {
    // Follow the desktop theme's name when it says it is dark.
    gchar* name = nullptr;
    g_object_get(settings, "gtk-theme-name", &name, nullptr);
    GCharPtr owned(name);
    // For example, "Adwaita-dark" counts as dark, while "Adwaita" or no name stays light.
    dark = name && g_str_has_suffix(name, "-dark");
  }
  return dark ? "dark" : "light";
}

}  // namespace zd
