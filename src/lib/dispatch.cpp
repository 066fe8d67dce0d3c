#include "dispatch.h"

#include <array>
#include <exception>
#include <utility>

#include "commands.h"
#include "node_runtime.h"

namespace zd {

namespace {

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
  return CommandArgs{.agent_id = std::move(*id)};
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
  return CommandArgs{.url = std::move(*url)};
}

// Ordered by name length; the two of 17 bytes are neighbours.
constexpr std::array<OwnCommand, 8> kOwnCommands = {{
    {"detect_node", read_nothing,
     [](const AppHandle& app, const CommandArgs&, const Responder& r) {
       auto info = detect_node(app);
       if (info)
         r.resolve_raw(to_json(*info));
       else
         r.resolve(nullptr);
     }},
    {"open_external", read_url,
     [](const AppHandle& app, const CommandArgs& a, const Responder& r) {
       answer(r, open_external(app, a.url));
     }},
    {"open_agent_file", read_agent_and_path,
     [](const AppHandle& app, const CommandArgs& a, const Responder& r) {
       answer(r, open_agent_file(app, a.agent_id, a.rel_path));
     }},
    {"get_agent_daemon", read_agent,
     [](const AppHandle& app, const CommandArgs& a, const Responder& r) {
       get_agent_daemon(app, a.agent_id, [r](DaemonAnswer result) { answer(r, result); });
     }},
    {"stop_agent_daemon", read_agent,
     [](const AppHandle& app, const CommandArgs& a, const Responder& r) {
       answer(r, stop_agent_daemon(app, a.agent_id));
     }},
    {"remove_agent_data", read_agent,
     [](const AppHandle& app, const CommandArgs& a, const Responder& r) {
       answer(r, remove_agent_data(app, a.agent_id));
     }},
    {"start_agent_daemon", read_agent,
     [](const AppHandle& app, const CommandArgs& a, const Responder& r) {
       answer(r, start_agent_daemon(app, a.agent_id));
     }},
    {"set_browser_headless", read_agent_and_headless,
     [](const AppHandle& app, const CommandArgs& a, const Responder& r) {
       answer(r, set_browser_headless(app, a.agent_id, a.headless));
     }},
}};

// For each name length, the first entry of that length (or none): a call costs one length test and a
// comparison with at most two names.
constexpr std::array<int, 21> kFirstOfLength = [] {
  std::array<int, 21> first{};
  first.fill(-1);
  for (int i = static_cast<int>(kOwnCommands.size()) - 1; i >= 0; --i) first[kOwnCommands[i].name.size()] = i;
  return first;
}();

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

std::span<const OwnCommand> own_commands() {
  return kOwnCommands;
}

const OwnCommand* find_own_command(std::string_view name) {
  if (name.size() >= kFirstOfLength.size() || kFirstOfLength[name.size()] < 0) return nullptr;
  for (auto i = static_cast<std::size_t>(kFirstOfLength[name.size()]);
       i < kOwnCommands.size() && kOwnCommands[i].name.size() == name.size(); ++i)
    if (kOwnCommands[i].name == name) return &kOwnCommands[i];
  return nullptr;
}

bool on_invoke(const AppHandle& app, Invocation& call) {
  const OwnCommand* command = find_own_command(call.name);
  if (!command) return false;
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
