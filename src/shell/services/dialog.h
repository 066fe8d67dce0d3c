// The dialog service's arguments, read and checked before anything is shown, so argument errors reject at
// once and every back end shows the same dialog.
#pragma once

#include <expected>
#include <string>

#include "backend.h"
#include "invocation.h"

namespace zd {

// plugin:dialog|message: `message` (required), `title` (else `default_title`), `kind` ("info", "warning",
// "error") and `buttons` ("Ok", "OkCancel"); an error text naming the key and the command otherwise.
// Without a kind, OK alone informs and OK with Cancel asks a question.
std::expected<MessageRequest, std::string> read_message_request(const Invocation& call,
                                                                std::string default_title);

// plugin:dialog|open and plugin:dialog|save: `title` (else "Open" or "Save"), `multiple` and `directory`
// (open only), `defaultPath`.
std::expected<FileRequest, std::string> read_file_request(const Invocation& call, bool saving);

}  // namespace zd
