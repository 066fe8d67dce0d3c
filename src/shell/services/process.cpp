// Process control: exit and relaunch, both through the shell's exit request so every daemon is killed first.
#include "services.h"

namespace zd {

Service process_service() {
  Service service;
  service.name = "process";
  service.init = [](Shell&) -> std::expected<void, std::string> { return {}; };
  service.commands["exit"] = [](Shell& shell, Invocation& call) {
    int code = call.args.value("code", 0);
    call.responder.resolve(nullptr);
    Shell::post([&shell, code] { shell.request_exit(code); });
  };
  service.commands["restart"] = [](Shell& shell, Invocation& call) {
    call.responder.resolve(nullptr);
    Shell::post([&shell] { shell.request_restart(); });
  };
  return service;
}

}  // namespace zd
