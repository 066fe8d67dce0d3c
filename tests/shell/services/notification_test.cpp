// The notification service on a back end without a display: the permission follows whether the desktop
// can show notifications, and a notification reaches it with the application's name, or the page learns
// why not.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "services/services.h"

namespace zd {
namespace {

// Each test gets a shell with only the notification service, with its three commands granted to
// window "main"; `record` says whether the desktop shows notifications and keeps every
// notification shown.
struct NotificationService : ::testing::Test {
  std::shared_ptr<test::BackendRecord> record = std::make_shared<test::BackendRecord>();
  std::unique_ptr<Shell> shell;

  void SetUp() override {
    ShellBuilder builder;
    builder.plugin(notification_service());
    auto built = builder.build(test::test_context(parse_access_table(
                                   R"({"window": "main", "local": true, "grants": {"notification":
                                   ["is_permission_granted", "request_permission", "notify"]}, "scopes": {}})")),
                               std::make_unique<test::FakeBackend>(record));
    ASSERT_TRUE(built) << built.error();
    shell = std::move(*built);
  }
  // The answer, which comes from a worker.
  std::pair<bool, std::string> call(const std::string& command, nlohmann::json args) {
    test::Answers answers;
    shell->dispatch(test::call_from("plugin:notification|" + command, std::move(args), answers.responder()));
    return answers.wait();
  }
};

TEST_F(NotificationService, ThePermissionIsWhetherTheDesktopShowsNotifications) {
  for (const bool available : {true, false}) {
    {
      // The worker reads this flag, so it is written under the record's mutex.
      std::lock_guard lock(record->mutex);
      record->notifications = available;
    }
    // Both commands only report the desktop's availability: "true" or "false", "granted" or
    // "denied".
    EXPECT_EQ(call("is_permission_granted", nlohmann::json::object()),
              std::pair(true, std::string(available ? "true" : "false")));
    EXPECT_EQ(call("request_permission", nlohmann::json::object()),
              std::pair(true, std::string(available ? "\"granted\"" : "\"denied\"")));
  }
}

TEST_F(NotificationService, ANotificationCarriesTheAppsNameTitleAndBody) {
  // The body is passed on as it stands, markup included; a null body is shown as an empty one.
  EXPECT_EQ(call("notify", {{"title", "New message"}, {"body", "<b>hi</b>"}}),
            std::pair(true, std::string("null")));
  EXPECT_EQ(call("notify", {{"title", "No body"}, {"body", nullptr}}), std::pair(true, std::string("null")));
  // A title or body of the wrong type fails, and nothing is shown for it.
  EXPECT_EQ(call("notify", {{"title", 5}}).first, false);
  EXPECT_EQ(call("notify", {{"title", "t"}, {"body", 5}}).first, false);
  {
    std::lock_guard lock(record->mutex);
    // Each entry is the application's name from the test context, then the title, then the body.
    EXPECT_EQ(record->shown_notifications,
              (std::vector<std::array<std::string, 3>>{{"Test", "New message", "<b>hi</b>"},
                                                       {"Test", "No body", ""}}));
    record->notifications = false;
  }
  // With no notification server, `notify` fails with this message instead of showing anything.
  EXPECT_EQ(call("notify", {{"title", "t"}}), std::pair(false, std::string("no notification server")));
}

}  // namespace
}  // namespace zd
