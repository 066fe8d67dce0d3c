/*
 * Reads and checks the message dialog's arguments into a MessageRequest: the required text, a
 * title that falls back to the caller's default, buttons defaulting to Ok, and a kind that
 * defaults from the buttons. The first missing or invalid key ends the read with its error text.
 */
#include "services/message_request.h"

namespace zd {

std::expected<MessageRequest, std::string> read_message_request(const Invocation& call,
                                                                std::string default_title) {
  MessageRequest request;
  auto text = arg_string(call, "message");
  if (!text) return std::unexpected(text.error());
  request.text = std::move(*text);
  auto title = arg_optional_string(call, "title", std::move(default_title));
  if (!title) return std::unexpected(title.error());
  request.title = std::move(*title);

  auto buttons = arg_optional_string(call, "buttons", "Ok");
  if (!buttons) return std::unexpected(buttons.error());
  if (*buttons == "Ok") {
    request.buttons = MessageRequest::Buttons::Ok;
  } else if (*buttons == "OkCancel") {
    request.buttons = MessageRequest::Buttons::OkCancel;
  } else {
    return std::unexpected(arg_error(call, "buttons", "expected \"Ok\" or \"OkCancel\""));
  }

  // The empty default marks an absent kind, so an explicit empty "kind" also takes the default
  // from the buttons.
  auto kind = arg_optional_string(call, "kind", "");
  if (!kind) return std::unexpected(kind.error());
  if (kind->empty()) {
    // Buttons "OkCancel" without a kind give Question; "Ok" without one gives Info.
    request.kind = request.buttons == MessageRequest::Buttons::OkCancel ? MessageRequest::Kind::Question
                                                                        : MessageRequest::Kind::Info;
  } else if (*kind == "info") {
    request.kind = MessageRequest::Kind::Info;
  } else if (*kind == "warning") {
    request.kind = MessageRequest::Kind::Warning;
  } else if (*kind == "error") {
    request.kind = MessageRequest::Kind::Error;
  } else {
    return std::unexpected(arg_error(call, "kind", "expected \"info\", \"warning\" or \"error\""));
  }
  return request;
}

}  // namespace zd
