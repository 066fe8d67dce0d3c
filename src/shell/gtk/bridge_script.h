// Where the page-side half of the command bridge meets this back end.
//
// The message handler lives in a script world of its own, which no page script can enter and which only
// the relay (bridge_relay.js) joins, in the main frame only. The page's `invoke` (bridge.js) hands each call
// to the relay as a DOM event; the relay adds the address of the document it runs in and sends it on, so
// the shell learns who sent each message from a source the page cannot change. Frames inside the page have
// neither the handler nor the relay.
#pragma once

namespace zd {

inline constexpr const char* kBridgeHandlerName = "zudodure";
inline constexpr const char* kBridgeWorld = "zudodure-bridge";

}  // namespace zd
