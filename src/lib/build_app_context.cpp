/*
 * Fills an AppContext entirely from compile-time configuration constants and embedded icon data;
 * only the asset list comes from the caller. The window settings, bundle icons and deep-link
 * schemes are stored as JSON strings and parsed here. A malformed or incomplete string therefore
 * throws from this function rather than being detected at build time.
 */
#include "build_app_context.h"

#include "access_config.h"
#include "app_config.h"

namespace zd {

namespace {
// Every key is required. at() throws when one is missing, and the conversion to each field's type
// throws when the JSON value has the wrong kind.
WindowConfig window_from(const nlohmann::json& w) {
  WindowConfig c;
  c.label = w.at("label");
  c.url = w.at("url");
  c.title = w.at("title");
  c.width = w.at("width");
  c.height = w.at("height");
  c.min_width = w.at("minWidth");
  c.min_height = w.at("minHeight");
  c.resizable = w.at("resizable");
  c.maximizable = w.at("maximizable");
  c.minimizable = w.at("minimizable");
  c.closable = w.at("closable");
  c.decorations = w.at("decorations");
  c.visible = w.at("visible");
  c.focus = w.at("focus");
  c.center = w.at("center");
  c.maximized = w.at("maximized");
  c.fullscreen = w.at("fullscreen");
  c.transparent = w.at("transparent");
  c.always_on_top = w.at("alwaysOnTop");
  c.always_on_bottom = w.at("alwaysOnBottom");
  c.content_protected = w.at("contentProtected");
  c.shadow = w.at("shadow");
  c.drag_drop_enabled = w.at("dragDropEnabled");
  return c;
}
}  // namespace

AppContext build_app_context(std::span<const EmbeddedAsset> assets) {
  namespace cfg = config;
  AppContext ctx;
  ctx.product_name = cfg::kProductName;
  ctx.version = cfg::kVersion;
  ctx.version_parsed = {cfg::kVersionMajor, cfg::kVersionMinor, cfg::kVersionPatch};
  ctx.identifier = cfg::kIdentifier;
  ctx.dev_url = cfg::kDevUrl;
  ctx.frontend_dist = cfg::kFrontendDist;
  ctx.app_scheme = cfg::kAppScheme;
  ctx.window = window_from(nlohmann::json::parse(cfg::kWindowJson));
  ctx.bundle_icons = nlohmann::json::parse(cfg::kBundleIconsJson).get<std::vector<std::string>>();
  // The "store" plugin receives an explicit null, and the updater endpoints become a one-element
  // array.
  ctx.service_settings = {
      {"deep-link", {{"desktop", {{"schemes", nlohmann::json::parse(cfg::kDeepLinkSchemesJson)}}}}},
      {"store", nullptr},
      {"updater",
       {{"endpoints", {cfg::kUpdaterEndpoint}},
        {"pubkey", cfg::kUpdaterPubkey},
        {"windows", {{"installMode", cfg::kUpdaterInstallMode}}}}},
  };
  // Reuses the version already parsed above, so package and context carry the same numbers.
  ctx.package = {cfg::kProductName, cfg::kAuthors, cfg::kDescription, cfg::kPackageName, ctx.version_parsed};
  ctx.default_window_icon = {zd_window_icon, zd_window_icon_size};
  ctx.app_icons = {{zd_app_icon_32_png, zd_app_icon_32_png_size},
                   {zd_app_icon_128_png, zd_app_icon_128_png_size},
                   {zd_app_icon_256_png, zd_app_icon_256_png_size}};
  ctx.desktop_comment = cfg::kDesktopComment;
  // Stored as a span, so the caller's assets must outlive the context.
  ctx.assets = assets;
  ctx.access = parse_access_table(config::kAccessJson);
  ctx.remote_origins = {cfg::kGatewayUrl, cfg::kMcpGatewayUrl};
  return ctx;
}

}  // namespace zd
