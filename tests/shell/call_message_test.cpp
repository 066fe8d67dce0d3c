// Reading one call from the page: its name and arguments, malformed texts, and arguments nested so deep
// that copying or printing them would exhaust a thread's stack.
#include "call_message.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

std::string nested(const std::string& name, int levels) {
  std::string text = R"({"cmd":")" + name + R"(","args":{"a":)";
  text += std::string(levels, '[') + std::string(levels, ']') + "}}";
  return text;
}

TEST(CallMessage, ReadsTheNameAndTheArgumentObject) {
  auto call = parse_call_message(R"({"cmd":"plugin:store|set","args":{"key":"k","value":[1,{"x":null}]}})");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->name, "plugin:store|set");
  EXPECT_EQ(call->args, nlohmann::json::parse(R"({"key":"k","value":[1,{"x":null}]})"));
  // Arguments that are not an object read as none.
  for (const char* text : {R"({"cmd":"detect_node"})", R"({"cmd":"detect_node","args":[1]})",
                           R"({"cmd":"detect_node","args":null})"}) {
    auto bare = parse_call_message(text);
    ASSERT_TRUE(bare) << text;
    EXPECT_EQ(bare->args, nlohmann::json::object()) << text;
  }
}

TEST(CallMessage, MalformedTextsAreRefused) {
  for (const char* text : {"", "null", "[]", "\"cmd\"", R"({"cmd":1})", R"({"args":{}})", R"({"cmd":"x")",
                           "{\"cmd\":\"\xff\"}", R"({"cmd":"\ud800"})"})
    EXPECT_EQ(parse_call_message(text), std::unexpected(std::string(kMalformedCall))) << text;
}

TEST(CallMessage, DeepArgumentsAreRefusedWithoutExhaustingTheStack) {
  // The call's own object and its arguments take two levels.
  EXPECT_TRUE(parse_call_message(nested("x", kMaxCallNesting - 2)));
  for (int levels : {kMaxCallNesting - 1, 30000, 1000000}) {
    auto call = parse_call_message(nested("x", levels));
    ASSERT_FALSE(call) << levels;
    EXPECT_EQ(call.error(), "malformed command message: its arguments are nested more than 127 levels deep");
  }
}

}  // namespace
}  // namespace zd
