// Start-up: the services run registers, and the context thread.
#include "run.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <set>
#include <stdexcept>

#include "build_app_context.h"
#include "services/core.h"

namespace zd {
namespace {

// The single-instance guard comes first; every other registered service is one the access table grants
// commands of (besides the core services every shell has), and each of those is registered.
TEST(Startup, RegistersTheGuardFirstAndEveryGrantedDesktopService) {
  const auto services = desktop_services();
  ASSERT_FALSE(services.empty());
  EXPECT_EQ(services.front().name, "single-instance");

  std::set<std::string> registered;
  for (auto it = services.begin() + 1; it != services.end(); ++it) registered.insert(it->name);
  EXPECT_EQ(registered.size(), services.size() - 1) << "no service twice";

  std::set<std::string> core;
  for (const auto& s : core_services()) core.insert(s.name);
  std::set<std::string> granted;
  for (const auto& [key, grants] : build_app_context({}).access.grants) {
    std::string service = key.substr(7, key.find('|') - 7);  // "plugin:SERVICE|COMMAND"
    if (!core.contains(service)) granted.insert(service);
  }
  EXPECT_EQ(registered, granted);
}

TEST(Startup, ContextIsBuiltOnItsOwnNamedThreadWithAnEightMebibyteStack) {
  std::string name;
  std::size_t stack = 0;
  bool main_thread = true;
  const pthread_t caller = pthread_self();
  AppContext ctx = build_context_on_thread([&] {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    main_thread = pthread_equal(caller, pthread_self());
    return build_app_context({});
  });
  EXPECT_FALSE(main_thread);
  EXPECT_EQ(name, "app-context-new");
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_FALSE(ctx.version.empty());
}

TEST(StartupDeathTest, AFailingContextEndsTheProcessWithStatus101) {
  EXPECT_EXIT(build_context_on_thread([]() -> AppContext { throw std::runtime_error("broken"); }),
              testing::ExitedWithCode(101), "generated application context failed during its creation");
}

}  // namespace
}  // namespace zd
