// The page side of the command bridge: `window.__ZUDODURE__`, defined before any script of the page.
// Calls go to the platform's relay as "zudodure:call" events ("ID\nJSON") and come back as "zudodure:reply"
// events ("ID\n1JSON" or "ID\n0ERROR"); the shell sends events to the page through `__dispatch`.
(() => {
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
        return reject(e && typeof e === "object" && "message" in e ? String(e.message) : String(e));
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
    return invoke("plugin:event|emit", { event, payload: payload === undefined ? null : payload }).then(
      () => undefined,
    );
  }
  function dispatch(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const { fn } of [...set]) {
      try {
        fn({ event, payload });
      } catch (e) {
        console.error(e);
      }
    }
  }
  Object.defineProperty(window, "__ZUDODURE__", {
    value: Object.freeze({ invoke, listen, emit, __dispatch: dispatch }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
