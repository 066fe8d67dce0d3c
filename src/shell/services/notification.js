// Replaces the page's Notification object with one that the notification service shows on the desktop.
(() => {
  const bridge = window.__ZUDODURE__;
  if (!bridge) return;
  let permission = "default";
  const settle = (answer) => {
    // The platform's "prompt" answers mean: not decided yet.
    permission = answer === "prompt" || answer === "prompt-with-rationale" ? "default" : String(answer);
    return permission;
  };
  bridge.invoke("plugin:notification|is_permission_granted", {}).then(
    (granted) => {
      if (granted === true) permission = "granted";
    },
    () => {},
  );
  class Notification extends EventTarget {
    constructor(title, options = {}) {
      super();
      this.title = String(title);
      this.body = options && options.body !== undefined ? String(options.body) : "";
      this.tag = options && options.tag !== undefined ? String(options.tag) : "";
      this.data = options ? options.data : undefined;
      this.onclick = null;
      this.onshow = null;
      this.onerror = null;
      this.onclose = null;
      bridge.invoke("plugin:notification|notify", { title: this.title, body: this.body }).then(
        () => {
          const e = new Event("show");
          this.dispatchEvent(e);
          if (this.onshow) this.onshow(e);
        },
        () => {
          const e = new Event("error");
          this.dispatchEvent(e);
          if (this.onerror) this.onerror(e);
        },
      );
    }
    static get permission() {
      return permission;
    }
    static requestPermission(callback) {
      const answer = bridge.invoke("plugin:notification|request_permission", {}).then(settle, () => settle("denied"));
      if (typeof callback === "function") answer.then(callback);
      return answer;
    }
  }
  Object.defineProperty(window, "Notification", { value: Notification, writable: true, configurable: true });
})();
