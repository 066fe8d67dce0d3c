// The shell service: `open` hands an address that matches the default scope to the system opener. Its
// page script takes over clicks on target="_blank" links to web, mail and phone addresses, which the web
// view would otherwise drop (it opens no second window).
#include "services/shell_open.h"

#include <regex>

#include "services/services.h"
#include "shell.h"

namespace zd {

namespace {
constexpr const char* kOpenScope = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

constexpr const char* kLinkScript = R"js((() => {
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
})();)js";
}  // namespace

bool open_scope_allows(const std::string& address) {
  static const std::regex scope(kOpenScope);
  return std::regex_search(address, scope);
}

Service shell_service() {
  Service service;
  service.name = "shell";
  service.commands["open"] = [](Shell& shell, Invocation& call) {
    auto path = arg_string(call, "path");
    if (!path) return call.responder.reject(path.error());
    if (!open_scope_allows(*path))
      return call.responder.reject("refused to open " + *path +
                                   ": only http, https, mailto and tel addresses are allowed");
    auto opened = shell.opener()(*path);
    if (!opened) return call.responder.reject(opened.error());
    call.responder.resolve(nullptr);
  };
  service.page_script = kLinkScript;
  return service;
}

}  // namespace zd
