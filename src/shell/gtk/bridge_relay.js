// The relay of the command bridge, in the bridge's own script world of the main frame only (bridge_script.h).
// A call event's detail is "ID\nJSON"; the answer's is "ID\n1JSON" or "ID\n0ERROR". Taking a call cancels its
// event, so the page knows a relay is there.
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zudodure;
  if (!handler || window !== window.top) return;
  const errorText = (e) => (e && typeof e === "object" && "message" in e ? String(e.message) : String(e));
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
      sent = handler.postMessage({
        page: String(document.URL),
        mainFrame: window === window.top,
        call: detail.slice(cut + 1),
      });
    } catch (e) {
      answer(false, errorText(e));
      return;
    }
    // A large answer waits in the shell to be fetched a piece at a time.
    sent
      .then((reply) =>
        reply && typeof reply === "object" && typeof reply.answer === "string"
          ? fetch(reply.answer).then((r) => (r.ok ? r.text() : Promise.reject(new Error("the answer was lost"))))
          : String(reply),
      )
      .then(
        (text) => answer(true, text),
        (e) => answer(false, errorText(e)),
      );
  });
  // Calls the page made before the relay was in place wait for this.
  document.dispatchEvent(new CustomEvent("zudodure:relay"));
})();
