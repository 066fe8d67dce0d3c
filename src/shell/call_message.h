// The text of one call as the page sends it over the bridge: {"cmd": NAME, "args": {...}}. Read without
// recursion and bounded in depth, so no argument can exhaust the stack of whoever copies or prints it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zd {

// Levels of arrays and objects a call may hold, the call's own object included.
inline constexpr int kMaxCallNesting = 128;

inline constexpr std::string_view kMalformedCall = "malformed command message";

struct CallMessage {
  std::string name;
  nlohmann::json args = nlohmann::json::object();  // an object; anything else reads as no arguments
};

// The call, or the error text to answer: a text that is not one JSON object naming its command is
// malformed; one nested deeper than the bound says so.
std::expected<CallMessage, std::string> parse_call_message(std::string_view text);

}  // namespace zd
