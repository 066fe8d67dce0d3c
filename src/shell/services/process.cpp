// Process control: exit and relaunch, both through the shell's exit request so every daemon is killed first.
#include "services/services.h"
#include "shell.h"

namespace zd {

Service process_service() {
  Service service;
  service.name = "process";
  service.commands["exit"] = [](Shell& shell, Invocation& call) {
    auto code = call.args.value("code", nlohmann::json(0));
    if (!code.is_number_integer())
      return call.responder.reject(arg_error(call, "code", "invalid type: expected an integer"));
    call.responder.resolve(nullptr);
    shell.backend().post([&shell, code = code.get<int>()] { shell.request_exit(code); });
  };
  service.commands["restart"] = [](Shell& shell, Invocation& call) {
    call.responder.resolve(nullptr);
    shell.backend().post([&shell] { shell.request_restart(); });
  };
  return service;
}

}  // namespace zd
