// The page-side half of the command bridge, injected before any page script.
#pragma once

namespace zd {

inline constexpr const char* kBridgeHandlerName = "zudodure";

inline constexpr const char* kBridgeScript = R"js((() => {
  if (window.__ZUDODURE__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zudodure;
  if (!handler) return;
  const listeners = new Map(); // event name -> Set of { fn }
  async function invoke(cmd, args) {
    let reply;
    try {
      reply = await handler.postMessage(JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args }));
    } catch (e) {
      throw (e && typeof e === "object" && "message" in e) ? String(e.message) : String(e);
    }
    return JSON.parse(reply);
  }
  async function listen(event, fn) {
    // In place before the shell learns of it: an event the shell sends as soon as it has registered the
    // listener (a queued deep link) may arrive before the answer below.
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = { fn };
    listeners.get(event).add(entry);
    let id;
    try {
      id = await invoke("plugin:event|listen", { event });
    } catch (e) {
      listeners.get(event).delete(entry);
      throw e;
    }
    return () => {
      const set = listeners.get(event);
      if (set && set.delete(entry)) invoke("plugin:event|unlisten", { event, id }).catch(() => {});
    };
  }
  function emit(event, payload) {
    return invoke("plugin:event|emit", { event, payload: payload === undefined ? null : payload }).then(() => undefined);
  }
  function dispatch(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const { fn } of [...set]) {
      try { fn({ event, payload }); } catch (e) { console.error(e); }
    }
  }
  Object.defineProperty(window, "__ZUDODURE__", {
    value: Object.freeze({ invoke, listen, emit, __dispatch: dispatch }),
    writable: false, configurable: false, enumerable: false,
  });
})();)js";

}  // namespace zd
