// The page-side half of the command bridge, injected before any page script.
#pragma once

namespace zd {

inline constexpr const char* kBridgeHandlerName = "zudodure";

inline constexpr const char* kBridgeScript = R"js((() => {
  if (window.__ZUDODURE__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zudodure;
  if (!handler) return;
  const listeners = new Map(); // event name -> Map(id -> handler)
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
    const id = await invoke("plugin:event|listen", { event });
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, fn);
    return () => {
      const set = listeners.get(event);
      if (set && set.delete(id)) invoke("plugin:event|unlisten", { event, id }).catch(() => {});
    };
  }
  function emit(event, payload) {
    return invoke("plugin:event|emit", { event, payload: payload === undefined ? null : payload }).then(() => undefined);
  }
  function dispatch(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const fn of [...set.values()]) {
      try { fn({ event, payload }); } catch (e) { console.error(e); }
    }
  }
  Object.defineProperty(window, "__ZUDODURE__", {
    value: Object.freeze({ invoke, listen, emit, __dispatch: dispatch }),
    writable: false, configurable: false, enumerable: false,
  });
})();)js";

}  // namespace zd
