// Takes over clicks on target="_blank" links to web, mail and phone addresses, which the web view would
// otherwise drop (it opens no second window), and hands them to the shell service's opener.
(() => {
  const bridge = window.__ZUDODURE__;
  if (!bridge) return;
  const OPENABLE = /^(https?:\/\/|mailto:|tel:)/;
  window.addEventListener("click", (event) => {
    // A page that already handled the click (its own preventDefault) keeps it.
    if (event.defaultPrevented) return;
    const start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    const link = start && start.closest("a");
    if (!link) return;
    const target = link.getAttribute("target");
    if (!target || target.toLowerCase() !== "_blank") return;
    const href = typeof link.href === "string" ? link.href : link.getAttribute("href");
    if (!href || !OPENABLE.test(href)) return;
    event.preventDefault();
    bridge.invoke("plugin:shell|open", { path: href }).catch((e) => console.error(e));
  });
})();
