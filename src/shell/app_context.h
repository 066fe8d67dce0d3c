// The application context: the compiled-in configuration from which the shell is built. Read-only after
// start-up.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "access_table.h"
#include "asset_table.h"

namespace zd {

struct SemVer {
  int major = 0, minor = 0, patch = 0;
};

struct WindowConfig {
  std::string label;  // "main"
  std::string url;    // "index.html"
  std::string title;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  bool resizable = true, maximizable = true, minimizable = true, closable = true, decorations = true;
  bool visible = true, focus = true, center = false, maximized = false, fullscreen = false;
  bool transparent = false, always_on_top = false, always_on_bottom = false, content_protected = false;
  bool shadow = true, drag_drop_enabled = true;
};

struct PackageInfo {
  std::string name, authors, description, package_name;
  SemVer version;
};

struct AppContext {
  std::string product_name;
  std::string version;
  SemVer version_parsed;
  std::string identifier;
  std::string dev_url;
  std::string frontend_dist;
  std::string app_scheme;  // the scheme that serves the front-end
  WindowConfig window;     // exactly one window: main
  std::vector<std::string> bundle_icons;
  std::map<std::string, nlohmann::json> service_settings;  // deep-link, store, updater
  PackageInfo package;
  std::span<const unsigned char> default_window_icon;  // 32 x 32 RGBA
  // The application icon as PNG files of 32, 128 and 256 pixels: the window's larger icons and the icon
  // theme's images for the desktop entry.
  std::vector<std::span<const unsigned char>> app_icons;
  std::string desktop_comment;  // what the desktop entry says the application is
  std::span<const EmbeddedAsset> assets;
  FrontendAccessTable access;
  std::vector<std::string> remote_origins;  // the gateways the page talks to (build options)

  // The application's own origin: pages served from the embedded assets ("zudodure-app://localhost").
  std::string app_origin() const { return app_scheme + "://localhost"; }
};

}  // namespace zd
