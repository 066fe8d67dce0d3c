// Deep links through the event hub: links of a later launch reach the page's listeners, links that come
// before anyone listens wait for the first listener, and get_current answers the latest.
#include <gtest/gtest.h>

#include <thread>

#include "fake_backend.h"
#include "services/services.h"

namespace zd {
namespace {

// Each test gets a shell with only the deep-link service, a table that grants window "main" just
// `get_current`, and the scheme "zudodure", so `record` shows what the fake back end was asked to
// do: the scripts run in the page and the schemes registered.
struct DeepLinkTest : ::testing::Test {
  std::shared_ptr<test::BackendRecord> record = std::make_shared<test::BackendRecord>();
  std::unique_ptr<Shell> shell;
  test::Answers answers;

  void SetUp() override {
    auto context = test::test_context(parse_access_table(
        R"({"window": "main", "local": true, "grants": {"deep-link": ["get_current"]}, "scopes": {}})"));
    // The schemes sit under "desktop" in the service's settings; without them the shell does not
    // build at all, as the last test shows.
    context.service_settings["deep-link"] = {{"desktop", {{"schemes", {"zudodure"}}}}};
    ShellBuilder builder;
    builder.plugin(deep_link_service());
    auto built = builder.build(std::move(context), std::make_unique<test::FakeBackend>(record));
    ASSERT_TRUE(built) << built.error();
    shell = std::move(*built);
  }
  // Asks `get_current` the way the page would and returns the latest answer as success plus JSON
  // text, e.g. (true, "null") before any link.
  std::pair<bool, std::string> current() {
    shell->dispatch(
        test::call_from("plugin:deep-link|get_current", nlohmann::json::object(), answers.responder()));
    return answers.last();
  }
  // Publishes a later launch with these command-line arguments; the service keeps only the
  // arguments that are links of its scheme.
  void second_launch(std::vector<std::string> args) {
    shell->events().publish(SecondLaunch{std::move(args), "/", ""});
  }
  // The listener is added before `PageListening` is published, so the service, reacting to that
  // event, already finds it among the listeners.
  void listen(const std::string& event) {
    shell->listeners().add(event);
    shell->events().publish(PageListening{event});
  }
};

// Every delivery script starts like this and then carries the JSON array of links and ");".
const std::string kScriptStart =
    R"(window.__ZUDODURE__ && window.__ZUDODURE__.__dispatch("deep-link://new-url",)";

TEST_F(DeepLinkTest, LinksBeforeAnyListenerWaitForTheFirstOne) {
  EXPECT_EQ(current(), std::pair(true, std::string("null")));
  second_launch({"--flag", "zudodure://oauth/callback?code=1", "zudodurex://no", "zudodure"});
  second_launch({"zudodure://second"});
  EXPECT_TRUE(record->page_scripts.empty());
  // `get_current` holds only the latest launch's links, while the waiting queue keeps both
  // launches, as the delivered script shows.
  EXPECT_EQ(current(), std::pair(true, std::string(R"(["zudodure://second"])")));

  // A listener for another event does not release the waiting links.
  listen("something-else");
  EXPECT_TRUE(record->page_scripts.empty());
  listen("deep-link://new-url");
  ASSERT_EQ(record->page_scripts.size(), 1u);
  EXPECT_EQ(record->page_scripts[0],
            kScriptStart + R"(["zudodure://oauth/callback?code=1","zudodure://second"]);)");
  // The first delivery empties the queue, so a second listener gets nothing.
  listen("deep-link://new-url");  // delivered once only
  EXPECT_EQ(record->page_scripts.size(), 1u);
}

TEST_F(DeepLinkTest, LinksWhileAPageListensGoOutAtOnce) {
  listen("deep-link://new-url");
  second_launch({"zudodure://now"});
  ASSERT_EQ(record->page_scripts.size(), 1u);
  EXPECT_EQ(record->page_scripts[0], kScriptStart + R"(["zudodure://now"]);)");
  // A launch without any link sends no script.
  second_launch({"--no-links"});
  EXPECT_EQ(record->page_scripts.size(), 1u);
}

// Bytes that are not UTF-8 cannot become the page's text: each invalid sequence arrives replaced.
TEST_F(DeepLinkTest, ALinkThatIsNotUtf8ArrivesWithReplacementCharacters) {
  // Two lone invalid bytes and a sequence cut short by the end of the string give three
  // replacement characters in all: two before "-" and one after it.
  second_launch({"zudodure://x?q=\xff\xfe-\xe2\x82"});
  EXPECT_EQ(current(),
            std::pair(true, std::string("[\"zudodure://x?q=\xEF\xBF\xBD\xEF\xBF\xBD-\xEF\xBF\xBD\"]")));
  listen("deep-link://new-url");
  ASSERT_EQ(record->page_scripts.size(), 1u);
  EXPECT_EQ(record->page_scripts[0],
            kScriptStart + "[\"zudodure://x?q=\xEF\xBF\xBD\xEF\xBF\xBD-\xEF\xBF\xBD\"]);");
}

TEST_F(DeepLinkTest, TheApplicationRegistersItselfForItsSchemes) {
  // Registration happens off the test's thread, so the list is read under the record's mutex and
  // polled for up to 500 × 10 ms = 5 s.
  auto registered = [&] {
    std::lock_guard lock(record->mutex);
    return record->registered_schemes;
  };
  for (int i = 0; i < 500 && registered().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(registered(), std::vector<std::string>{"zudodure"});
}

// The default test context carries no deep-link settings, so building fails with this error
// instead of giving a shell.
TEST(DeepLink, AShellWithoutASchemeDoesNotBuild) {
  ShellBuilder builder;
  builder.plugin(deep_link_service());
  auto built = builder.build(test::test_context(),
                             std::make_unique<test::FakeBackend>(std::make_shared<test::BackendRecord>()));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "failed to initialise the deep-link service: no URL scheme configured");
}

}  // namespace
}  // namespace zd
