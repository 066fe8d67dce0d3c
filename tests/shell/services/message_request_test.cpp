// The message dialog's arguments: defaults, the kinds and buttons, and the errors that show nothing.
#include "services/message_request.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

using Kind = MessageRequest::Kind;
using Buttons = MessageRequest::Buttons;

// Only the command's name and its arguments are set; the argument errors quote that name, so it
// has to be the real one.
Invocation message_call(nlohmann::json args) {
  return Invocation{"plugin:dialog|message", std::move(args), {}, {}};
}

// The fallback title is "Window", passed to `read_message_request`; a null title or kind counts as
// if it were absent.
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

// Kinds are lowercase ("Info" is refused), "YesNo" is not a known button set, and wrong types are
// refused like unknown values.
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
    // Both the key and the command must appear in backticks in the error.
    EXPECT_NE(request.error().find(std::string("`") + c.key + "`"), std::string::npos) << request.error();
    EXPECT_NE(request.error().find("`plugin:dialog|message`"), std::string::npos) << request.error();
  }
}

}  // namespace
}  // namespace zd
