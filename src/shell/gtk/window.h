// The window `main`: made from its definition, presented on request, and its light or dark appearance.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app_context.h"

namespace zd {

// A top-level window holding `content`, sized and decorated as `config` says, with the 32 x 32 RGBA icon
// and the larger ones among the application icon's PNG files. Closing it calls `on_close` instead of
// destroying it; it is shown when `config` says so.
GtkWidget* create_main_window(const WindowConfig& config, std::span<const unsigned char> icon_rgba,
                              std::span<const std::span<const unsigned char>> icon_pngs, GtkWidget* content,
                              std::function<void()> on_close);

// Brings the window to the front with the launcher's startup or activation id, when there is one.
void present_window(GtkWindow* window, const std::string& activation_token);

// "light" or "dark" for the application's windows, or "" to follow the desktop.
void set_window_theme(std::string_view theme);
// What the windows look like now: "light" or "dark".
std::string window_theme(std::string_view chosen);

}  // namespace zd
