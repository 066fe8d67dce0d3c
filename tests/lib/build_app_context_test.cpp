// The compiled-in application context against its sources, read at test time: app-config/app.json and
// app-config/access.json. Only what the generated constants could get wrong is checked, plus the few
// properties the context must have whatever the sources say.
#include "build_app_context.h"

#include <gtest/gtest.h>

#include <set>

#include "whole_file.h"

namespace zd {
namespace {

// On a read failure this records a test failure and parses "null" instead, so parsing never sees
// an empty optional.
nlohmann::json source(const char* name) {
  auto text = read_whole_file(std::string(ZD_TEST_SOURCE_DIR) + "/app-config/" + name);
  EXPECT_TRUE(text) << name;
  return nlohmann::json::parse(text ? *text : "null");
}

TEST(AppContext, HoldsWhatAppJsonSays) {
  const auto app = source("app.json");
  // Built with an empty argument, just as the application would build it when given nothing extra.
  const AppContext ctx = build_app_context({});
  EXPECT_EQ(ctx.product_name, app["productName"]);
  EXPECT_EQ(ctx.version, app["version"]);
  // Ties the version string to its parsed parts: "1.2.3" must parse to 1, 2 and 3, so a suffix or
  // a misparse fails.
  EXPECT_EQ(ctx.version, std::to_string(ctx.version_parsed.major) + "." +
                             std::to_string(ctx.version_parsed.minor) + "." +
                             std::to_string(ctx.version_parsed.patch));
  EXPECT_EQ(ctx.identifier, app["identifier"]);
  EXPECT_EQ(ctx.app_scheme, app["appScheme"]);
  // package.name is compared with the top-level productName, not with package.name in the JSON.
  EXPECT_EQ(ctx.package.name, app["productName"]);
  EXPECT_EQ(ctx.package.package_name, app["package"]["name"]);
  EXPECT_EQ(ctx.package.description, app["package"]["description"]);
  EXPECT_EQ(ctx.package.authors, app["package"]["authors"]);
  EXPECT_EQ(ctx.bundle_icons, app["bundleIcons"].get<std::vector<std::string>>());

  const auto& w = app["window"];
  // Pairs each JSON key with the compiled value converted to json, so one loop compares strings,
  // numbers and booleans alike and names the key when one fails.
  struct Field {
    const char* key;
    nlohmann::json value;
  } fields[] = {
      {"label", ctx.window.label},
      {"url", ctx.window.url},
      {"title", ctx.window.title},
      {"width", ctx.window.width},
      {"height", ctx.window.height},
      {"minWidth", ctx.window.min_width},
      {"minHeight", ctx.window.min_height},
      {"resizable", ctx.window.resizable},
      {"center", ctx.window.center},
      {"visible", ctx.window.visible},
      {"decorations", ctx.window.decorations},
      {"dragDropEnabled", ctx.window.drag_drop_enabled},
      {"alwaysOnTop", ctx.window.always_on_top},
      {"fullscreen", ctx.window.fullscreen},
  };
  for (const auto& f : fields) EXPECT_EQ(f.value, w[f.key]) << "window." << f.key;

  // These two settings come from top-level keys of app.json and are nested under service and
  // platform keys in the context.
  EXPECT_EQ(ctx.service_settings.at("deep-link")["desktop"]["schemes"], app["deepLinkSchemes"]);
  EXPECT_EQ(ctx.service_settings.at("updater")["windows"]["installMode"], app["updaterInstallMode"]);
}

TEST(AppContext, HasOneWindowIconTheServiceSettingsAndOneUpdaterEndpoint) {
  const AppContext ctx = build_app_context({});
  // 32 × 32 pixels at 4 bytes each, 4096 bytes in all.
  EXPECT_EQ(ctx.default_window_icon.size(), 32u * 32 * 4);
  std::set<std::string> services;
  for (const auto& [name, settings] : ctx.service_settings) services.insert(name);
  // Exactly these three services, whatever the sources list.
  EXPECT_EQ(services, (std::set<std::string>{"deep-link", "store", "updater"}));
  EXPECT_TRUE(ctx.service_settings.at("store").is_null());
  EXPECT_EQ(ctx.service_settings.at("updater")["endpoints"].size(), 1u);
  EXPECT_LE(ctx.window.min_width, ctx.window.width);
  EXPECT_LE(ctx.window.min_height, ctx.window.height);
}

TEST(AccessTable, GrantsWhatAccessJsonListsToTheMainWindowsOwnPages) {
  const auto access = source("access.json");
  const FrontendAccessTable table = build_app_context({}).access;
  std::set<std::string> listed, compiled;
  // Keys are built as "plugin:<service>|<command>", where an entry is either a command name or an
  // object with a "command" field. For example, service fs with "read_file" gives
  // "plugin:fs|read_file".
  for (const auto& [service, commands] : access["grants"].items())
    for (const auto& c : commands)
      listed.insert("plugin:" + service + "|" +
                    (c.is_string() ? c.get<std::string>() : c["command"].get<std::string>()));
  for (const auto& [key, grants] : table.grants) compiled.insert(key);
  EXPECT_EQ(compiled, listed);

  // Each grant is given only to the window labelled "main", and only when the last argument is
  // true.
  for (const auto& key : listed) {
    EXPECT_TRUE(check_access(table, key, "main", true)) << key;
    EXPECT_FALSE(check_access(table, key, "other", true)) << key;
    EXPECT_FALSE(check_access(table, key, "main", false)) << key;
  }
  // Commands absent from the grants are refused even for the main window.
  for (const char* refused : {"plugin:window|set_size", "plugin:window|close", "plugin:fs|write_file"})
    EXPECT_FALSE(check_access(table, refused, "main", true)) << refused;
  // Requires set_theme to be among the listed grants, since anything unlisted is refused.
  EXPECT_TRUE(check_access(table, "plugin:window|set_theme", "main", true));

  // The result dereferences to a pointer to the grant, whose scope names a pattern list in
  // scope_allow; read_file must allow "**".
  auto read = check_access(table, "plugin:fs|read_file", "main", true);
  ASSERT_TRUE(read);
  EXPECT_EQ(table.scope_allow.at((*read)->scope), std::vector<std::string>{"**"});
}

}  // namespace
}  // namespace zd
