// Where the router sends each call, without a display: the prefix, the access table, the window and origin
// rules, services that are granted but missing, and the application's own commands.
#include "router.h"

#include <gtest/gtest.h>

#include "fake_backend.h"
#include "services/core.h"

namespace zd {
namespace {

using test::call_from;

constexpr std::string_view kOrigin = "zudodure-app://localhost";

FrontendAccessTable table() {
  return parse_access_table(R"({"window": "main", "local": true,
    "grants": {"app": ["version"], "tray": ["new"], "window": ["theme"]}, "scopes": {}})");
}

std::vector<Service> services() {
  Service app{"app", {}, {}, {}};
  app.commands["version"] = [](Shell&, Invocation&) {};
  Service window{"window", {}, {}, {}};  // granted "theme" is not carried out here
  return {app, window};
}

TEST(Router, DecidesEveryKindOfCall) {
  const auto access = table();
  const auto registered = services();
  const ServiceCommand* version = &registered[0].commands.at("version");
  struct Case {
    const char* name;
    const char* page;
    const char* window;
    const ServiceCommand* command;
    bool own;
    const char* refusal;
  } cases[] = {
      // Granted, from the main window's own page.
      {"plugin:app|version", "zudodure-app://localhost/index.html", "main", version, false, ""},
      {"plugin:app|version", "zudodure-app://localhost", "main", version, false, ""},
      // No "|": not a command at all.
      {"plugin:app", "zudodure-app://localhost/index.html", "main", nullptr, false,
       "command plugin:app not found"},
      // Not in the table, whether or not a service of that name exists.
      {"plugin:app|exit", "zudodure-app://localhost/", "main", nullptr, false,
       "plugin:app|exit not allowed. Command not found"},
      {"plugin:nothing|here", "zudodure-app://localhost/", "main", nullptr, false,
       "plugin:nothing|here not allowed. Command not found"},
      {"plugin:App|version", "zudodure-app://localhost/", "main", nullptr, false,
       "plugin:App|version not allowed. Command not found"},
      // Another origin, also one that merely begins like the application's own.
      {"plugin:app|version", "https://example.com/", "main", nullptr, false,
       "plugin:app|version not allowed on this page: only the application's own pages may call it"},
      {"plugin:app|version", "zudodure-app://localhost.example/", "main", nullptr, false,
       "plugin:app|version not allowed on this page: only the application's own pages may call it"},
      {"plugin:app|version", "zudodure-app://localhostx/", "main", nullptr, false,
       "plugin:app|version not allowed on this page: only the application's own pages may call it"},
      {"plugin:app|version", "", "main", nullptr, false,
       "plugin:app|version not allowed on this page: only the application's own pages may call it"},
      // Another window.
      {"plugin:app|version", "zudodure-app://localhost/", "other", nullptr, false,
       "plugin:app|version not allowed for window other"},
      // Granted but not carried out: a service without that command, or no such service.
      {"plugin:window|theme", "zudodure-app://localhost/", "main", nullptr, false,
       "not supported on this platform"},
      {"plugin:tray|new", "zudodure-app://localhost/", "main", nullptr, false,
       "not supported on this platform"},
      // Everything else is for the application's own handler, but only from the application's own page.
      {"start_agent_daemon", "zudodure-app://localhost/", "main", nullptr, true, ""},
      {"Plugin:app|version", "zudodure-app://localhost/", "main", nullptr, true, ""},
      {"start_agent_daemon", "https://example.com/", "main", nullptr, false,
       "start_agent_daemon not allowed on this page: only the application's own pages may call it"},
      {"get_agent_daemon", "data:text/html,x", "main", nullptr, false,
       "get_agent_daemon not allowed on this page: only the application's own pages may call it"},
      {"open_external", "file:///tmp/x.html", "main", nullptr, false,
       "open_external not allowed on this page: only the application's own pages may call it"},
      {"no_such", "", "main", nullptr, false,
       "no_such not allowed on this page: only the application's own pages may call it"},
  };
  for (const auto& c : cases) {
    Invocation call = call_from(c.name, nlohmann::json::object(), Responder(), c.page, c.window);
    Route route = route_call(access, kOrigin, registered, call);
    SCOPED_TRACE(std::string(c.name) + " from " + c.window + " at " + c.page);
    EXPECT_EQ(route.command, c.command);
    EXPECT_EQ(route.own, c.own);
    EXPECT_EQ(route.refusal, c.refusal);
  }
}

// A frame inside the application's page is refused though it reports the application's own address: the
// decision reads who sent each message, not what the main frame shows.
TEST(Router, AFrameIsRefusedEveryCommand) {
  const auto access = table();
  const auto registered = services();
  for (const char* name : {"plugin:app|version", "remove_agent_data", "plugin:nothing|here", "plugin:app"}) {
    Invocation call = call_from(name, nlohmann::json::object(), Responder(),
                                "zudodure-app://localhost/index.html", "main", /*main_frame=*/false);
    Route route = route_call(access, kOrigin, registered, call);
    EXPECT_EQ(route.command, nullptr) << name;
    EXPECT_FALSE(route.own) << name;
    EXPECT_EQ(route.refusal,
              std::string(name) + " not allowed in a frame: only the application's own page may call it");
  }
}

// Through the shell: a granted command runs, a refusal is answered, and a name that no one handles gets
// the bridge's not-found answer.
TEST(Router, TheShellAnswersWhatTheRouterDecides) {
  auto record = std::make_shared<test::BackendRecord>();
  ShellBuilder builder;
  builder.plugins(core_services()).invoke_handler([](Shell&, Invocation& call) {
    if (call.name != "own_command") return false;
    call.responder.resolve("own");
    return true;
  });
  auto shell = builder.build(test::test_context(table()), std::make_unique<test::FakeBackend>(record));
  ASSERT_TRUE(shell) << shell.error();

  test::Answers answers;
  struct Case {
    const char* name;
    const char* page;
    std::pair<bool, std::string> answer;
  } cases[] = {
      {"plugin:app|version", "zudodure-app://localhost/index.html", {true, "\"1.2.3\""}},
      {"plugin:app|version",
       "https://example.com/",
       {false, "plugin:app|version not allowed on this page: only the application's own pages may call it"}},
      {"plugin:tray|new", "zudodure-app://localhost/", {false, "not supported on this platform"}},
      {"own_command", "zudodure-app://localhost/", {true, "\"own\""}},
      {"own_command",
       "http://127.0.0.1:8765/",
       {false, "own_command not allowed on this page: only the application's own pages may call it"}},
      {"no_such_command", "zudodure-app://localhost/", {false, "command no_such_command not found"}},
  };
  for (const auto& c : cases) {
    (*shell)->dispatch(call_from(c.name, nlohmann::json::object(), answers.responder(), c.page));
    EXPECT_EQ(answers.last(), c.answer) << c.name << " from " << c.page;
  }
}

}  // namespace
}  // namespace zd
