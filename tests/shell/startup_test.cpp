// Start-up: the services' order, the application context and the context thread.
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "build_app_context.h"
#include "run.h"
#include "services.h"

namespace zd {
namespace {

// The nine names must come in exactly this order, with single-instance first.
TEST(Startup, RegistersTheNineDesktopServicesInOrder) {
  std::vector<std::string> names;
  for (const auto& s : desktop_services(nullptr)) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"single-instance", "store", "shell", "dialog", "fs",
                                             "notification", "deep-link", "updater", "process"}));
}

TEST(Startup, ContextIsBuiltOnItsOwnNamedThreadWithAnEightMebibyteStack) {
  std::string name;
  std::size_t stack = 0;
  bool main_thread = true;
  const pthread_t caller = pthread_self();
  // `build_context_on_thread` runs the factory on another thread, waits for it and returns the
  // context the factory built.
  AppContext ctx = build_context_on_thread([&] {
    // On Linux a thread name holds at most 15 characters plus its terminator, so 32 bytes is
    // enough and the expected name fits.
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
    pthread_attr_t attr;
    // `pthread_getattr_np` fills in the running thread's real attributes, and they must be
    // released with `pthread_attr_destroy`.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    main_thread = pthread_equal(caller, pthread_self());
    return build_app_context({});
  });
  EXPECT_FALSE(main_thread);
  EXPECT_EQ(name, "app-context-new");
  // The check uses at least rather than equal, because the system may round the stack size up.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_EQ(ctx.version, "0.2.13");
}

TEST(StartupDeathTest, AFailingContextEndsTheProcessWithStatus101) {
  // An exception thrown by the factory on the context thread ends the whole process with status
  // 101. The message is matched against what the process writes to standard error.
  EXPECT_EXIT(build_context_on_thread([]() -> AppContext { throw std::runtime_error("broken"); }),
              testing::ExitedWithCode(101), "generated application context failed during its creation");
}

TEST(AppContext, HoldsTheCompiledInConfiguration) {
  AppContext ctx = build_app_context({});
  EXPECT_EQ(ctx.product_name, "ZudoduRe Dashboard");
  EXPECT_EQ(ctx.version, "0.2.13");
  EXPECT_EQ(ctx.version_parsed.major, 0);
  EXPECT_EQ(ctx.version_parsed.minor, 2);
  EXPECT_EQ(ctx.version_parsed.patch, 13);
  EXPECT_EQ(ctx.package.version.patch, 13);
  EXPECT_EQ(ctx.package.description, "ZudoduRe Dashboard — cross-platform desktop + mobile client");
  EXPECT_EQ(ctx.package.package_name, "zudodure-dashboard");
  EXPECT_EQ(ctx.window.label, "main");
  EXPECT_EQ(ctx.window.url, "index.html");
  EXPECT_EQ(ctx.window.title, "Zideve AI Dashboard");
  // `std::tie` compares the four window dimensions in one check.
  EXPECT_EQ(std::tie(ctx.window.width, ctx.window.height, ctx.window.min_width, ctx.window.min_height),
            std::make_tuple(1280, 800, 900, 600));
  EXPECT_TRUE(ctx.window.resizable);
  EXPECT_FALSE(ctx.window.center);
  EXPECT_TRUE(ctx.window.drag_drop_enabled);
  EXPECT_EQ(ctx.default_window_icon.size(), 4096u);
  EXPECT_EQ(ctx.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));

  // There are exactly three service entries, and the store's entry is present but JSON null.
  ASSERT_EQ(ctx.service_settings.size(), 3u);
  EXPECT_EQ(ctx.service_settings.at("deep-link"),
            nlohmann::json::parse(R"({"desktop":{"schemes":["zudodure"]}})"));
  EXPECT_TRUE(ctx.service_settings.at("store").is_null());
  const auto& updater = ctx.service_settings.at("updater");
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
  EXPECT_EQ(updater.at("windows").at("installMode"), "passive");
}

TEST(AccessTable, GrantsExactlyTheListedCommandsToMainOnLocalPages) {
  const FrontendAccessTable table = build_app_context({}).access;
  // The table holds 131 grants.
  EXPECT_EQ(table.grants.size(), 131u);
  struct Case {
    const char* key;
    const char* window;
    bool local;
    bool allowed;
  } cases[] = {
      {"plugin:app|version", "main", true, true},   {"plugin:window|set_theme", "main", true, true},
      {"plugin:fs|read_file", "main", true, true},  {"plugin:window|set_size", "main", true, false},
      {"plugin:window|close", "main", true, false}, {"plugin:fs|write_file", "main", true, false},
      {"plugin:app|version", "other", true, false}, {"plugin:app|version", "main", false, false},
      {"plugin:App|version", "main", true, false},
  };
  for (const auto& c : cases) {
    // Access is granted only for an exact, case-sensitive key from the main window on a local
    // page. A granted command is refused from another window or from a remote page.
    auto result = check_access(table, c.key, c.window, c.local);
    EXPECT_EQ(result.has_value(), c.allowed)
        << c.key << " from " << c.window << (c.local ? " (local)" : " (remote)");
  }
  auto fs = check_access(table, "plugin:fs|read_file", "main", true);
  ASSERT_TRUE(fs.has_value());
  // An allowed command carries a scope id, and the read-file scope's allow list is the single
  // pattern "**".
  EXPECT_EQ(table.scope_allow.at((*fs)->scope), std::vector<std::string>{"**"});
}

}  // namespace
}  // namespace zd
