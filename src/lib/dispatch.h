// Routes the front-end's own commands by name to their bodies.
#pragma once

#include <span>
#include <string_view>

#include "app_handle.h"
#include "invocation.h"

namespace zd {

// The arguments of the own commands, each read by its command's reader.
struct CommandArgs {
  std::string agent_id;
  std::string rel_path;
  std::string url;
  bool headless = false;
};

struct OwnCommand {
  std::string_view name;
  std::expected<CommandArgs, std::string> (*read)(const Invocation& call);
  // Answers through the responder, at its end or later (the health wait answers from the blocking pool).
  void (*body)(const AppHandle& app, const CommandArgs& args, const Responder& responder);
};

// The eight commands.
std::span<const OwnCommand> own_commands();

// The command of exactly that name, or none.
const OwnCommand* find_own_command(std::string_view name);

// Handles the eight own commands: reads the arguments (a missing or mistyped one is answered with an
// error naming the key and the command, and the body does not run), then runs the body as a task on the
// worker pool, never on the main thread (even `detect_node`, whose `node --version` may be slow). Any other
// name is left unhandled (false) and untouched, so the bridge answers it with its command-not-found error.
bool on_invoke(const AppHandle& app, Invocation& call);

}  // namespace zd
