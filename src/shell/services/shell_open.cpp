// The shell service: `open` hands an address that matches the default scope (open_scope_allows) to the
// system opener. Its page script (shell_open.js) takes over clicks on target="_blank" links to web, mail and
// phone addresses, which the web view would otherwise drop (it opens no second window).
#include "opener.h"
#include "page_scripts/shell_open_js.h"
#include "services/services.h"
#include "shell.h"

namespace zd {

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
