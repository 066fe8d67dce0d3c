// The second-launch handler raises the window main with the later launch's activation token, and does
// nothing without a window.
#include "handlers.h"

#include <gtest/gtest.h>

#include "fake_backend.h"

namespace zd {
namespace {

TEST(SecondInstance, RaisesTheWindowWithTheLaunchersToken) {
  auto record = std::make_shared<test::BackendRecord>();
  auto shell = ShellBuilder().build(test::test_context(), std::make_unique<test::FakeBackend>(record));
  ASSERT_TRUE(shell);

  on_second_instance(**shell, SecondLaunch{{"zudodure://ignored"}, "/elsewhere", "launch_TIME99"});
  EXPECT_TRUE(record->presented.empty()) << "no window main yet";

  record->window_open = true;
  on_second_instance(**shell, SecondLaunch{{"zudodure://ignored"}, "/elsewhere", "launch_TIME99"});
  on_second_instance(**shell, SecondLaunch{{}, "", ""});
  EXPECT_EQ(record->presented, (std::vector<std::string>{"launch_TIME99", ""}));
}

}  // namespace
}  // namespace zd
