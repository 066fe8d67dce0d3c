// The native half of the command bridge: every message of the page-side bridge (bridge.js through
// bridge_relay.js) becomes one call with its caller, which the shell routes; the answer returns to the page
// on the main loop.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "answer_store.h"

namespace zd {

class Shell;

// Registers the bridge's message handler and its relay on `content`; only the main frame's document reaches
// them. Large answers wait in `answers` for the page to fetch them.
void attach_bridge(WebKitUserContentManager* content, Shell& shell, std::shared_ptr<AnswerStore> answers);

}  // namespace zd
