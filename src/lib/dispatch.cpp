#include "dispatch.h"

#include <exception>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "commands.h"
#include "node_runtime.h"

namespace zd {

namespace {

// The arguments of the own commands, each read by its command's reader.
struct CommandArgs {
  std::string agent_id;
  std::string rel_path;
  std::string url;
  bool headless = false;
};

struct OwnCommand {
  std::expected<CommandArgs, std::string> (*read)(const Invocation& call);
  // Answers through the responder, at its end or later (the health wait answers from the blocking pool).
  void (*body)(const AppHandle& app, const CommandArgs& args, const Responder& responder);
};

void answer(const Responder& responder, const DaemonAnswer& result) {
  if (result)
    responder.resolve_raw(to_json(*result));
  else
    responder.reject(result.error());
}

void answer(const Responder& responder, const NullAnswer& result) {
  if (result)
    responder.resolve(nullptr);
  else
    responder.reject(result.error());
}

std::expected<CommandArgs, std::string> read_nothing(const Invocation&) {
  return CommandArgs{};
}

std::expected<CommandArgs, std::string> read_agent(const Invocation& call) {
  auto id = arg_string(call, "agentId");
  if (!id) return std::unexpected(id.error());
  CommandArgs args;
  args.agent_id = std::move(*id);
  return args;
}

std::expected<CommandArgs, std::string> read_agent_and_path(const Invocation& call) {
  auto args = read_agent(call);
  if (!args) return args;
  auto rel = arg_string(call, "relPath");
  if (!rel) return std::unexpected(rel.error());
  args->rel_path = std::move(*rel);
  return args;
}

std::expected<CommandArgs, std::string> read_agent_and_headless(const Invocation& call) {
  auto args = read_agent(call);
  if (!args) return args;
  auto headless = arg_bool(call, "headless");
  if (!headless) return std::unexpected(headless.error());
  args->headless = *headless;
  return args;
}

std::expected<CommandArgs, std::string> read_url(const Invocation& call) {
  auto url = arg_string(call, "url");
  if (!url) return std::unexpected(url.error());
  CommandArgs args;
  args.url = std::move(*url);
  return args;
}

// The bodies: each answers through the responder, at its end or later.
void run_detect_node(const AppHandle& app, const CommandArgs&, const Responder& r) {
  auto info = detect_node(app);
  if (info)
    r.resolve_raw(to_json(*info));
  else
    r.resolve(nullptr);
}
void run_open_external(const AppHandle& app, const CommandArgs& a, const Responder& r) {
  answer(r, open_external(app, a.url));
}
void run_open_agent_file(const AppHandle& app, const CommandArgs& a, const Responder& r) {
  answer(r, open_agent_file(app, a.agent_id, a.rel_path));
}
void run_get_agent_daemon(const AppHandle& app, const CommandArgs& a, const Responder& r) {
  get_agent_daemon(app, a.agent_id, [r](DaemonAnswer result) { answer(r, result); });
}
void run_stop_agent_daemon(const AppHandle& app, const CommandArgs& a, const Responder& r) {
  answer(r, stop_agent_daemon(app, a.agent_id));
}
void run_remove_agent_data(const AppHandle& app, const CommandArgs& a, const Responder& r) {
  answer(r, remove_agent_data(app, a.agent_id));
}
void run_start_agent_daemon(const AppHandle& app, const CommandArgs& a, const Responder& r) {
  answer(r, start_agent_daemon(app, a.agent_id));
}
void run_set_browser_headless(const AppHandle& app, const CommandArgs& a, const Responder& r) {
  answer(r, set_browser_headless(app, a.agent_id, a.headless));
}

// The eight commands, by name.
const std::map<std::string_view, OwnCommand, std::less<>> kOwnCommands = {
    {"detect_node", {read_nothing, run_detect_node}},
    {"open_external", {read_url, run_open_external}},
    {"open_agent_file", {read_agent_and_path, run_open_agent_file}},
    {"get_agent_daemon", {read_agent, run_get_agent_daemon}},
    {"stop_agent_daemon", {read_agent, run_stop_agent_daemon}},
    {"remove_agent_data", {read_agent, run_remove_agent_data}},
    {"start_agent_daemon", {read_agent, run_start_agent_daemon}},
    {"set_browser_headless", {read_agent_and_headless, run_set_browser_headless}},
};

// A body that throws is answered with the exception's text.
void run_body(const OwnCommand& command, const AppHandle& app, const CommandArgs& args,
              const Responder& responder) {
  try {
    command.body(app, args, responder);
  } catch (const std::exception& e) {
    responder.reject(e.what());
  }
}

}  // namespace

bool on_invoke(const AppHandle& app, Invocation& call) {
  auto found = kOwnCommands.find(call.name);
  if (found == kOwnCommands.end()) return false;
  const OwnCommand* command = &found->second;
  auto args = command->read(call);
  if (!args) {
    call.responder.reject(args.error());
    return true;
  }
  app.workers.spawn([command, app, args = std::move(*args), responder = call.responder] {
    run_body(*command, app, args, responder);
  });
  return true;
}

}  // namespace zd
