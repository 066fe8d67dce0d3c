// Routes the page's alert and confirm through the dialog service's message box; confirm therefore answers
// with a Promise.
(() => {
  const bridge = window.__ZUDODURE__;
  if (!bridge) return;
  const text = (message) => (message === undefined ? "" : String(message));
  // Does not wait for the dialog, like a page that ignores the alert's return.
  window.alert = (message) => {
    bridge
      .invoke("plugin:dialog|message", { message: text(message), kind: "info", buttons: "Ok" })
      .catch((e) => console.error(e));
  };
  // A yes/no question, answered asynchronously: a Promise of true when the user chose OK, false otherwise
  // (or on failure).
  window.confirm = (message) =>
    bridge.invoke("plugin:dialog|message", { message: text(message), buttons: "OkCancel" }).then(
      (ok) => ok === true,
      () => false,
    );
})();
