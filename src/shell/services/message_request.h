// The arguments of plugin:dialog|message, read and checked before anything is shown, so argument errors
// reject at once and every back end shows the same dialog.
#pragma once

#include <expected>
#include <string>

#include "invocation.h"

namespace zd {

struct MessageRequest {
  enum class Kind { Info, Warning, Error, Question };
  enum class Buttons { Ok, OkCancel };
  std::string text;
  std::string title;
  Kind kind = Kind::Info;
  Buttons buttons = Buttons::Ok;
};

// `message` (required), `title` (else `default_title`), `kind` ("info", "warning", "error") and `buttons`
// ("Ok", "OkCancel"); an error text naming the key and the command otherwise. Without a kind, OK alone
// informs and OK with Cancel asks a question.
std::expected<MessageRequest, std::string> read_message_request(const Invocation& call,
                                                                std::string default_title);

}  // namespace zd
