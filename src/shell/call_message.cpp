/*
 * Parses one bridge call into its command name and argument object. A parser callback throws to
 * stop any text nested past the bound before it goes deeper.
 */
#include "call_message.h"

namespace zd {

namespace {
struct TooDeep {};
}  // namespace

std::expected<CallMessage, std::string> parse_call_message(std::string_view text) {
  using nlohmann::json;
  const json::parser_callback_t bounded = [](int depth, json::parse_event_t event, json&) {
    // An object or array that opens at depth kMaxCallNesting or beyond aborts the parse. The error
    // counts levels below the call's own object, hence kMaxCallNesting - 1.
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxCallNesting)
      throw TooDeep{};
    return true;
  };
  json message;
  try {
    message = json::parse(text, bounded);
  } catch (const json::parse_error&) {
    return std::unexpected(std::string(kMalformedCall));
  } catch (const TooDeep&) {
    return std::unexpected(std::string(kMalformedCall) + ": its arguments are nested more than " +
                           std::to_string(kMaxCallNesting - 1) + " levels deep");
  }
  auto cmd = message.is_object() ? message.find("cmd") : message.end();
  // A non-object text, a missing "cmd" or a non-string "cmd" all get the same malformed answer.
  if (!message.is_object() || cmd == message.end() || !cmd->is_string())
    return std::unexpected(std::string(kMalformedCall));
  CallMessage call{cmd->get<std::string>()};
  // Absent or non-object "args" leave the default empty object.
  if (auto args = message.find("args"); args != message.end() && args->is_object())
    call.args = std::move(*args);
  return call;
}

}  // namespace zd
