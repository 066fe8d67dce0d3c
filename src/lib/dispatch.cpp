/*
 * Routes the page's own commands. on_invoke finds a command by its name, then reads and checks its
 * arguments on the calling thread; bad arguments are rejected at once. Otherwise it queues the
 * command's body on the worker pool, with copies of the app handle and responder and the moved
 * arguments. For any other name it returns false without touching the call.
 */
#include "dispatch.h"

#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "commands.h"
#include "node_runtime.h"

namespace zd {

namespace {

// The arguments of the own commands, each read by its command's reader.
struct CommandArgs {
  // Fields that a command's reader does not set stay empty or false.
  std::string agent_id;
  std::string rel_path;
  std::string url;
  bool headless = false;
};

struct OwnCommand {
  // Runs on the invoking thread, before anything is queued.
  std::expected<CommandArgs, std::string> (*read)(const Invocation& call);
  // Answers through the responder, at its end or later (the health wait answers from the blocking pool).
  void (*body)(const AppHandle& app, const CommandArgs& args, const Responder& responder);
};

// A successful daemon answer is sent as raw JSON text from to_json; a failure rejects with its
// error text.
void answer(const Responder& responder, const DaemonAnswer& result) {
  if (result)
    responder.resolve_raw(to_json(*result));
  else
    responder.reject(result.error());
}

// A success resolves with null.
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
  // A missing or invalid agentId is reported first, and relPath is then never read.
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
  // When no npx is found, the command still resolves, with null rather than a rejection.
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
  // The lambda holds its own copy of the responder, so the answer may come after this body has
  // returned.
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

// The eight commands. A call is matched by the name's length first, then by its bytes: one comparison
// (two for the 17-byte names), nothing allocated, no table searched; the bridge calls this for every
// command of the page.
constexpr OwnCommand kDetectNode{read_nothing, run_detect_node};
constexpr OwnCommand kOpenExternal{read_url, run_open_external};
constexpr OwnCommand kOpenAgentFile{read_agent_and_path, run_open_agent_file};
constexpr OwnCommand kGetAgentDaemon{read_agent, run_get_agent_daemon};
constexpr OwnCommand kStopAgentDaemon{read_agent, run_stop_agent_daemon};
constexpr OwnCommand kRemoveAgentData{read_agent, run_remove_agent_data};
constexpr OwnCommand kStartAgentDaemon{read_agent, run_start_agent_daemon};
constexpr OwnCommand kSetBrowserHeadless{read_agent_and_headless, run_set_browser_headless};

const OwnCommand* own_command(std::string_view name) {
  const auto named = [&](std::string_view own, const OwnCommand& command) {
    return name == own ? &command : nullptr;
  };
  // Unknown names cost one switch. For example "stop_agent" (10 bytes) falls to default, and
  // "stop_agent_dammon" (17 bytes) fails both comparisons; both give nullptr.
  switch (name.size()) {
    case 11:
      return named("detect_node", kDetectNode);
    case 13:
      return named("open_external", kOpenExternal);
    case 15:
      return named("open_agent_file", kOpenAgentFile);
    case 16:
      return named("get_agent_daemon", kGetAgentDaemon);
    case 17: {
      const OwnCommand* stop = named("stop_agent_daemon", kStopAgentDaemon);
      return stop ? stop : named("remove_agent_data", kRemoveAgentData);
    }
    case 18:
      return named("start_agent_daemon", kStartAgentDaemon);
    case 20:
      return named("set_browser_headless", kSetBrowserHeadless);
    default:
      return nullptr;
  }
}

// A body that throws is answered with the exception's text.
void run_body(const OwnCommand& command, const AppHandle& app, const CommandArgs& args,
              const Responder& responder) {
  // Only exceptions derived from std::exception are turned into a rejection here.
  try {
    command.body(app, args, responder);
  } catch (const std::exception& e) {
    responder.reject(e.what());
  }
}

}  // namespace

bool on_invoke(const AppHandle& app, Invocation& call) {
  const OwnCommand* command = own_command(call.name);
  if (!command) return false;
  auto args = command->read(call);
  if (!args) {
    // The name is one of these commands, so true is returned even though the body never runs.
    call.responder.reject(args.error());
    return true;
  }
  // The command pointer refers to a namespace-scope constant, so it stays valid however late the
  // worker runs the task.
  app.workers.spawn([command, app, args = std::move(*args), responder = call.responder] {
    run_body(*command, app, args, responder);
  });
  return true;
}

}  // namespace zd
