// The dialog service on a back end without a display: the message box's and the file chooser's arguments
// (defaults, kinds, modes and the errors that show nothing) and how the user's answers reach the page.
#include "services/dialog.h"

#include <gtest/gtest.h>

#include "fake_backend.h"
#include "services/services.h"

namespace zd {
namespace {

using Kind = MessageRequest::Kind;
using Buttons = MessageRequest::Buttons;

// Only the command's name and its arguments are set; the argument errors quote that name, so it
// has to be the real one.
Invocation message_call(nlohmann::json args) {
  return Invocation{"plugin:dialog|message", std::move(args), {}, {}};
}

// The second argument of `read_message_request` is the fallback title; a null title or kind counts
// as if it were absent.
TEST(MessageRequest, ReadsTextTitleKindAndButtons) {
  struct Case {
    nlohmann::json args;
    std::string title;
    Kind kind;
    Buttons buttons;
  } cases[] = {
      {{{"message", "hi"}}, "Window", Kind::Info, Buttons::Ok},
      {{{"message", "hi"}, {"title", nullptr}, {"kind", nullptr}}, "Window", Kind::Info, Buttons::Ok},
      {{{"message", "hi"}, {"title", "T"}, {"kind", "warning"}}, "T", Kind::Warning, Buttons::Ok},
      {{{"message", "hi"}, {"kind", "error"}, {"buttons", "OkCancel"}},
       "Window",
       Kind::Error,
       Buttons::OkCancel},
      {{{"message", "hi"}, {"kind", "info"}, {"buttons", "OkCancel"}},
       "Window",
       Kind::Info,
       Buttons::OkCancel},
      // Without a kind, OK and Cancel ask a question (the page's confirm).
      {{{"message", "hi"}, {"buttons", "OkCancel"}}, "Window", Kind::Question, Buttons::OkCancel},
      {{{"message", "hi"}, {"kind", nullptr}, {"buttons", "OkCancel"}},
       "Window",
       Kind::Question,
       Buttons::OkCancel},
  };
  // The text is "hi" in every case, so only the title, the kind and the buttons differ.
  for (const auto& c : cases) {
    auto request = read_message_request(message_call(c.args), "Window");
    ASSERT_TRUE(request) << c.args.dump() << ": " << request.error();
    EXPECT_EQ(request->text, "hi");
    EXPECT_EQ(request->title, c.title) << c.args.dump();
    EXPECT_EQ(request->kind, c.kind) << c.args.dump();
    EXPECT_EQ(request->buttons, c.buttons) << c.args.dump();
  }
}

// Kinds are lowercase ("Info" is refused), "YesNo" is not a known button set, and a value of the
// wrong type is refused like an unknown one.
TEST(MessageRequest, ArgumentErrorsNameTheKey) {
  struct Case {
    nlohmann::json args;
    const char* key;
  } cases[] = {
      {nlohmann::json::object(), "message"},
      {{{"message", 5}}, "message"},
      {{{"message", "x"}, {"title", 5}}, "title"},
      {{{"message", "x"}, {"kind", "question?"}}, "kind"},
      {{{"message", "x"}, {"kind", "Info"}}, "kind"},
      {{{"message", "x"}, {"buttons", "YesNo"}}, "buttons"},
      {{{"message", "x"}, {"buttons", true}}, "buttons"},
  };
  for (const auto& c : cases) {
    auto request = read_message_request(message_call(c.args), "Window");
    ASSERT_FALSE(request) << c.args.dump();
    // The error must quote both the key and the command in backticks, e.g. "`title`" and
    // "`plugin:dialog|message`".
    EXPECT_NE(request.error().find(std::string("`") + c.key + "`"), std::string::npos) << request.error();
    EXPECT_NE(request.error().find("`plugin:dialog|message`"), std::string::npos) << request.error();
  }
}

// Each test gets a shell with only the dialog service, with `message`, `open` and `save` granted
// to window "main"; `record` holds the dialogs that were asked for and the callbacks that answer
// them.
struct DialogService : ::testing::Test {
  std::shared_ptr<test::BackendRecord> record = std::make_shared<test::BackendRecord>();
  std::unique_ptr<Shell> shell;
  test::Answers answers;

  void SetUp() override {
    ShellBuilder builder;
    builder.plugin(dialog_service());
    auto built = builder.build(
        test::test_context(parse_access_table(
            R"({"window": "main", "local": true, "grants": {"dialog": ["message", "open", "save"]}, "scopes": {}})")),
        std::make_unique<test::FakeBackend>(record));
    ASSERT_TRUE(built) << built.error();
    shell = std::move(*built);
  }
  // Dispatches the command as the page would; every answer lands in `answers` in the order it is
  // given.
  void call(const std::string& command, nlohmann::json args) {
    shell->dispatch(test::call_from("plugin:dialog|" + command, std::move(args), answers.responder()));
  }
};

// The page learns the user's choice only once the dialog is closed: OK is true, anything else false.
TEST_F(DialogService, AMessageAnswersWhatTheUserChose) {
  // Two dialogs are open at once: neither call answers until its callback is run.
  call("message", {{"message", "Delete?"}, {"buttons", "OkCancel"}});
  call("message", {{"message", "Done"}});
  ASSERT_EQ(record->messages.size(), 2u);
  EXPECT_EQ(record->messages[0].text, "Delete?");
  // With no title given, the window's title from the test context is used.
  EXPECT_EQ(record->messages[0].title, "Test window");
  EXPECT_EQ(record->messages[0].kind, Kind::Question);
  EXPECT_EQ(answers.count(), 0u) << "answered before the dialog closed";
  // Each callback stands for the user closing one dialog; the answers arrive in the order the
  // callbacks run.
  record->message_answers[0](false);
  record->message_answers[1](true);
  EXPECT_EQ(answers.got, (std::vector<std::pair<bool, std::string>>{{true, "false"}, {true, "true"}}));

  // A wrong argument is answered at once with an error and no dialog is asked for.
  call("message", {{"message", 1}});
  EXPECT_FALSE(answers.last().first);
  EXPECT_EQ(record->messages.size(), 2u) << "a wrong argument shows nothing";
}

// The default title follows the command ("Open" or "Save"), and `directory` turns an open into
// choosing a folder.
TEST_F(DialogService, TheFileChooserIsAskedForWhatThePageWants) {
  struct Case {
    const char* command;
    nlohmann::json args;
    FileRequest::Mode mode;
    const char* title;
    bool multiple;
    const char* default_path;
  } cases[] = {
      {"open", nlohmann::json::object(), FileRequest::Mode::Open, "Open", false, ""},
      {"open", {{"multiple", true}, {"title", "Attach"}}, FileRequest::Mode::Open, "Attach", true, ""},
      {"open",
       {{"directory", true}, {"defaultPath", "/tmp"}},
       FileRequest::Mode::OpenFolder,
       "Open",
       false,
       "/tmp"},
      // Saving names one file, whatever else the page asks for.
      {"save",
       {{"multiple", true}, {"directory", true}, {"defaultPath", "/tmp/a.txt"}},
       FileRequest::Mode::Save,
       "Save",
       false,
       "/tmp/a.txt"},
  };
  for (const auto& c : cases) {
    // Cleared for every case, so each case must produce exactly one request of its own.
    record->file_requests.clear();
    call(c.command, c.args);
    ASSERT_EQ(record->file_requests.size(), 1u) << c.args.dump();
    const FileRequest& asked = record->file_requests[0];
    EXPECT_EQ(asked.mode, c.mode) << c.args.dump();
    EXPECT_EQ(asked.title, c.title) << c.args.dump();
    EXPECT_EQ(asked.multiple, c.multiple) << c.args.dump();
    EXPECT_EQ(asked.default_path, c.default_path) << c.args.dump();
  }
  // Each wrongly typed option is refused before the chooser is asked, and the error names its key.
  for (const auto& [key, value] :
       std::vector<std::pair<const char*, nlohmann::json>>{{"multiple", "yes"},
                                                           {"directory", 1},
                                                           {"title", false},
                                                           {"defaultPath", nlohmann::json::array()}}) {
    record->file_requests.clear();
    call("open", {{key, value}});
    EXPECT_FALSE(answers.last().first) << key;
    EXPECT_NE(answers.last().second.find(std::string("`") + key + "`"), std::string::npos)
        << answers.last().second;
    EXPECT_TRUE(record->file_requests.empty()) << key;
  }
}

// One path, the list of them when the page asked for several, and null when the user cancelled.
TEST_F(DialogService, TheChosenPathsReachThePage) {
  // Four choosers are pending at once; each callback resolves the call in the same position.
  call("open", nlohmann::json::object());
  call("open", {{"multiple", true}});
  call("save", nlohmann::json::object());
  call("open", {{"multiple", true}});
  ASSERT_EQ(record->file_answers.size(), 4u);
  // A single choice arrives as a plain string, several as an array, and a cancel as null, whether
  // or not several were asked for.
  record->file_answers[0](std::vector<std::string>{"/home/u/a b.txt"});
  record->file_answers[1](std::vector<std::string>{"/a", "/b"});
  record->file_answers[2](std::nullopt);
  record->file_answers[3](std::nullopt);
  EXPECT_EQ(answers.got,
            (std::vector<std::pair<bool, std::string>>{
                {true, R"("/home/u/a b.txt")"}, {true, R"(["/a","/b"])"}, {true, "null"}, {true, "null"}}));
}

}  // namespace
}  // namespace zd
