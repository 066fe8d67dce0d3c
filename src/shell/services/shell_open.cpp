// The shell service: `open` hands an address that matches the default scope to the system opener. Its
// page script takes over clicks on target="_blank" links to web, mail and phone addresses, which the web
// view would otherwise drop (it opens no second window).
#include "services/shell_open.h"

#include <array>
#include <string_view>

#include "opener.h"
#include "services/services.h"
#include "shell.h"

namespace zd {

namespace {
// The default scope, ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ , checked by hand: a backtracking
// expression engine recurses once per character and overflows the stack on a long address.
constexpr std::array<std::string_view, 4> kOpenSchemes = {"mailto:", "tel:", "http://", "https://"};

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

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

bool open_scope_allows(std::string_view address) {
  if (address.size() > kMaxOpenTargetBytes) return false;
  for (std::string_view scheme : kOpenSchemes) {
    if (!address.starts_with(scheme)) continue;
    // One word character, then any one character but a line break (the rest is anything).
    const std::string_view rest = address.substr(scheme.size());
    return rest.size() >= 2 && is_word_char(rest[0]) && rest[1] != '\n' && rest[1] != '\r';
  }
  return false;
}

Service shell_service() {
  Service service;
  service.name = "shell";
  service.commands["open"] = [](Shell& shell, Invocation& call) {
    auto path = arg_string(call, "path");
    if (!path) return call.responder.reject(path.error());
    if (auto refused = overlong_target(*path)) return call.responder.reject(std::move(*refused));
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
