// The page-side half of the command bridge, injected before any page script of the main frame.
//
// The message handler lives in a script world of its own, which no page script can enter and which only
// the relay below joins, in the main frame only. The page's `invoke` hands each call to the relay as a DOM
// event; the relay adds the address of the document it runs in and sends it on, so the shell learns who
// sent each message from a source the page cannot change. Frames inside the page have neither the handler
// nor the relay.
#pragma once

namespace zd {

inline constexpr const char* kBridgeHandlerName = "zudodure";
inline constexpr const char* kBridgeWorld = "zudodure-bridge";

// Runs in the bridge's world. A call event's detail is "ID\nJSON"; the answer's is "ID\n1JSON" or
// "ID\n0ERROR". Taking a call cancels its event, so the page knows a relay is there.
inline constexpr const char* kBridgeRelayScript = R"js((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zudodure;
  if (!handler || window !== window.top) return;
  const errorText = (e) => (e && typeof e === "object" && "message" in e) ? String(e.message) : String(e);
  document.addEventListener("zudodure:call", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const cut = detail.indexOf("\n");
    if (cut < 0) return;
    event.preventDefault();
    const id = detail.slice(0, cut);
    const answer = (ok, text) =>
      document.dispatchEvent(new CustomEvent("zudodure:reply", { detail: id + "\n" + (ok ? "1" : "0") + text }));
    let sent;
    try {
      sent = handler.postMessage({ page: String(document.URL), mainFrame: window === window.top, call: detail.slice(cut + 1) });
    } catch (e) {
      answer(false, errorText(e));
      return;
    }
    // A large answer waits in the shell to be fetched a piece at a time.
    sent
      .then((reply) =>
        reply && typeof reply === "object" && typeof reply.answer === "string"
          ? fetch(reply.answer).then((r) => (r.ok ? r.text() : Promise.reject(new Error("the answer was lost"))))
          : String(reply))
      .then((text) => answer(true, text), (e) => answer(false, errorText(e)));
  });
  // Calls the page made before the relay was in place wait for this.
  document.dispatchEvent(new CustomEvent("zudodure:relay"));
})();)js";

inline constexpr const char* kBridgeScript = R"js((() => {
  if (window.__ZUDODURE__) return;
  const doc = document;
  const CallEvent = CustomEvent;
  const listeners = new Map(); // event name -> Set of { fn }
  const pending = new Map(); // call id -> { resolve, reject }
  let lastId = 0;
  doc.addEventListener("zudodure:reply", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const cut = detail.indexOf("\n");
    const entry = cut < 0 ? undefined : pending.get(detail.slice(0, cut));
    if (!entry) return;
    pending.delete(detail.slice(0, cut));
    const text = detail.slice(cut + 2);
    if (detail[cut + 1] !== "1") return entry.reject(text);
    try {
      entry.resolve(JSON.parse(text));
    } catch (e) {
      entry.reject(String(e));
    }
  });
  // Hands a call to the relay; false when no relay took it (not yet in place).
  const send = (detail) => !doc.dispatchEvent(new CallEvent("zudodure:call", { detail, cancelable: true }));
  let early = null; // calls made before the relay was in place, in order
  doc.addEventListener("zudodure:relay", () => {
    const calls = early || [];
    early = null;
    for (const detail of calls) send(detail);
  });
  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      let message;
      try {
        message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (e) {
        return reject((e && typeof e === "object" && "message" in e) ? String(e.message) : String(e));
      }
      const id = String(++lastId);
      pending.set(id, { resolve, reject });
      const detail = id + "\n" + message;
      if (early || !send(detail)) (early ||= []).push(detail);
    });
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
