// A desktop service of the shell: its name as in "plugin:NAME|COMMAND", what it does when the shell is
// built (in registration order), its commands and the script it adds to every page.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>

#include "invocation.h"

namespace zd {

class Shell;

// Runs on the main thread; answers through the call's responder, at once or later from any thread.
using ServiceCommand = std::function<void(Shell&, Invocation&)>;

struct Service {
  std::string name;
  std::function<std::expected<void, std::string>(Shell&)> init;  // optional
  std::map<std::string, ServiceCommand, std::less<>> commands;
  std::string page_script;
};

}  // namespace zd
