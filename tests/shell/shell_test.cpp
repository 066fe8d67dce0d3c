// The portable shell on a back end without a display: the services' initialisation order, the life of the
// main loop and its run events, the page's listeners, the event hub and the main-thread check.
#include "shell.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_backend.h"
#include "services/core.h"
#include "services/services.h"

namespace zd {
namespace {

// The record is shared so the test can still read what the fake backend saw after the backend
// itself has been moved into the shell; `shell` stays empty when the build fails.
struct Built {
  std::shared_ptr<test::BackendRecord> record = std::make_shared<test::BackendRecord>();
  std::unique_ptr<Shell> shell;
};

// A failed build is reported as a non-fatal expectation that carries the builder's error, and the
// returned `shell` is left empty.
Built build(ShellBuilder& builder) {
  Built built;
  auto shell = builder.build(test::test_context(), std::make_unique<test::FakeBackend>(built.record));
  EXPECT_TRUE(shell) << shell.error();
  if (shell) built.shell = std::move(*shell);
  return built;
}

// The service's init appends its name to `order` and then fails with `failure` when that text is
// not empty. `order` is captured by reference, so it must outlive the build that runs the init.
Service recording(std::string name, std::vector<std::string>& order, std::string failure = {}) {
  Service s{name, {}, {}, {}};
  s.init = [name, &order, failure](Shell&) -> std::expected<void, std::string> {
    order.push_back(name);
    if (!failure.empty()) return std::unexpected(failure);
    return {};
  };
  return s;
}

// The shell holds what was registered, in that order, and nothing besides.
TEST(ShellBuilder, InitialisesTheServicesInRegistrationOrder) {
  std::vector<std::string> order;
  ShellBuilder builder;
  // Single registrations and list registrations can be chained, and one registration order is kept
  // across both.
  builder.plugin(recording("first", order)).plugins({recording("second", order), recording("third", order)});
  Built built = build(builder);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
  std::vector<std::string> names;
  // `services()` reports the services in the same order in which their inits ran.
  for (const auto& s : built.shell->services()) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third"}));
}

// The bridge comes first (the services' scripts use it), then each service's script in registration order.
TEST(Shell, ThePageScriptIsTheBridgeThenTheServicesScripts) {
  ShellBuilder builder;
  // The middle service has no script; only the relative positions of the other two scripts are
  // checked.
  builder.plugins({Service{"a", {}, {}, "window.a = 1;"}, Service{"none", {}, {}, {}},
                   Service{"b", {}, {}, "window.b = 2;"}});
  Built built = build(builder);
  const std::string script = built.shell->page_script();
  // The bridge is found by its `defineProperty` text, and the later checks compare positions
  // against it.
  const auto bridge = script.find("Object.defineProperty(window, \"__ZUDODURE__\"");
  ASSERT_NE(bridge, std::string::npos) << script;
  // The leading newline shows that each service's script begins on a line of its own.
  const auto a = script.find("\nwindow.a = 1;");
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(bridge, a);
  EXPECT_LT(a, script.find("\nwindow.b = 2;"));
  // Nothing is appended after the last service's script.
  EXPECT_TRUE(script.ends_with("window.b = 2;"));
}

TEST(ShellBuilder, TheFirstFailingServiceEndsTheBuild) {
  std::vector<std::string> order;
  ShellBuilder builder;
  builder.plugin(recording("first", order))
      .plugin(recording("broken", order, "no key"))
      .plugin(recording("last", order));
  auto shell = builder.build(test::test_context(),
                             std::make_unique<test::FakeBackend>(std::make_shared<test::BackendRecord>()));
  ASSERT_FALSE(shell);
  // The error takes the form "failed to initialise the <name> service: <reason>".
  EXPECT_EQ(shell.error(), "failed to initialise the broken service: no key");
  // The third service's init never runs once the second one has failed.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "broken"}));
}

TEST(Shell, RunOpensTheWindowReportsReadyAndEndsWithOneExitRequestAndTheExit) {
  ShellBuilder builder;
  Built built = build(builder);
  std::vector<RunEvent> events;
  bool window_open_when_ready = false;
  // `run` blocks until the loop ends, calls the callback once for each run event and returns the
  // exit code.
  int code = built.shell->run([&](Shell& shell, RunEvent event) {
    events.push_back(event);
    if (event == RunEvent::Ready) {
      // The window must already be open when `Ready` arrives.
      window_open_when_ready = built.record->window_open;
      shell.request_exit(3);
      shell.request_exit(4);  // the first request counts
    }
  });
  // The code is 3 because only the first exit request counts.
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(window_open_when_ready);
  EXPECT_EQ(events, (std::vector<RunEvent>{RunEvent::Ready, RunEvent::ExitRequested, RunEvent::Exit}));
  // The backend's window is closed by the time `run` returns.
  EXPECT_FALSE(built.record->window_open);
}

TEST(Shell, ProcessExitIsAnsweredThenGoesThroughTheExitRequest) {
  ShellBuilder builder;
  builder.plugin(process_service());
  auto record = std::make_shared<test::BackendRecord>();
  // The table grants `exit` and `restart` of the process service only to the main window on local
  // pages.
  auto access = parse_access_table(
      R"({"window": "main", "local": true, "grants": {"process": ["exit", "restart"]}, "scopes": {}})");
  auto shell = builder.build(test::test_context(access), std::make_unique<test::FakeBackend>(record));
  ASSERT_TRUE(shell);
  test::Answers answers;
  std::vector<RunEvent> events;
  int code = (*shell)->run([&](Shell& shell, RunEvent event) {
    events.push_back(event);
    if (event != RunEvent::Ready) return;
    // The code is given as the text "7", not a number.
    shell.dispatch(test::call_from("plugin:process|exit", {{"code", "7"}}, answers.responder()));
    EXPECT_FALSE(answers.last().first) << "a code that is not an integer is refused";
    shell.dispatch(test::call_from("plugin:process|exit", {{"code", 7}}, answers.responder()));
    EXPECT_EQ(answers.last(), std::pair(true, std::string("null")));
    // Only `Ready` has been seen so far, because the exit request is posted to the loop rather
    // than handled inside the dispatch.
    EXPECT_EQ(events.size(), 1u) << "the exit comes on a later turn, after the answer";
  });
  // The exit code comes from the call's `code` argument.
  EXPECT_EQ(code, 7);
  EXPECT_EQ(events, (std::vector<RunEvent>{RunEvent::Ready, RunEvent::ExitRequested, RunEvent::Exit}));
}

TEST(Shell, EmitSendsTheEventAndPayloadToThePage) {
  ShellBuilder builder;
  Built built = build(builder);
  built.shell->emit("deep-link://new-url", nlohmann::json::array({"zudodure://a\"b"}));
  ASSERT_EQ(built.record->page_scripts.size(), 1u);
  // The event name and its JSON payload are written into the script, with the inner quote escaped.
  // The call is guarded by a check that the bridge exists, so a page without it does nothing.
  EXPECT_EQ(
      built.record->page_scripts[0],
      R"(window.__ZUDODURE__ && window.__ZUDODURE__.__dispatch("deep-link://new-url",["zudodure://a\"b"]);)");
}

TEST(Shell, ListenersAreKnownUntilRemovedOrThePageChanges) {
  Built built;
  auto shell =
      ShellBuilder()
          .plugins(core_services())
          .build(
              test::test_context(parse_access_table(
                  R"({"window": "main", "local": true, "grants": {"event": ["listen", "unlisten"]}, "scopes": {}})")),
              std::make_unique<test::FakeBackend>(built.record));
  ASSERT_TRUE(shell);
  built.shell = std::move(*shell);
  test::Answers answers;
  std::vector<std::string> heard;
  built.shell->events().subscribe<PageListening>([&](const PageListening& e) { heard.push_back(e.event); });

  built.shell->dispatch(test::call_from("plugin:event|listen", {{"event", "a"}}, answers.responder()));
  ASSERT_TRUE(answers.last().first);
  // The answer to `listen` is the listener's id as JSON text.
  const long id = std::stol(answers.last().second);
  EXPECT_TRUE(built.shell->listeners().has("a"));
  EXPECT_TRUE(heard.empty()) << "announced only after the answer, on a later turn of the loop";
  // Running what was posted to the fake backend's loop delivers the `PageListening` event.
  test::run_posted(*built.record);
  EXPECT_EQ(heard, std::vector<std::string>{"a"});

  built.shell->dispatch(
      test::call_from("plugin:event|unlisten", {{"event", "a"}, {"id", id}}, answers.responder()));
  EXPECT_FALSE(built.shell->listeners().has("a"));
  // An id given as text is refused.
  built.shell->dispatch(
      test::call_from("plugin:event|unlisten", {{"event", "a"}, {"id", "x"}}, answers.responder()));
  EXPECT_FALSE(answers.last().first);

  built.shell->listeners().add("b");
  // `clear` forgets every listener, whatever its name.
  built.shell->listeners().clear();
  EXPECT_FALSE(built.shell->listeners().has("b"));
}

TEST(EventHub, DeliversEachTypeToItsSubscribersInOrder) {
  EventHub hub;
  std::vector<std::string> seen;
  // Subscribers of one type are called in the order they subscribed, and subscribers of other
  // types are not called.
  hub.subscribe<SecondLaunch>([&](const SecondLaunch& l) { seen.push_back("1:" + l.activation_token); });
  hub.subscribe<PageListening>([&](const PageListening& p) { seen.push_back("listen:" + p.event); });
  hub.subscribe<SecondLaunch>([&](const SecondLaunch& l) { seen.push_back("2:" + l.activation_token); });
  hub.publish(SecondLaunch{{}, "", "t"});
  hub.publish(PageListening{"e"});
  // `publish` delivers synchronously: both deliveries are already in `seen` before this check.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:t", "2:t", "listen:e"}));
}

TEST(ShellDeathTest, MainThreadOnlyPartsRefuseOtherThreads) {
  ShellBuilder builder;
  Built built = build(builder);
  // `EXPECT_DEATH` runs the statement in a child process. There, `listeners()` called from a
  // thread other than the main one ends the process with a message containing "main-thread-only".
  EXPECT_DEATH(std::thread([&] { built.shell->listeners(); }).join(), "main-thread-only");
}

}  // namespace
}  // namespace zd
