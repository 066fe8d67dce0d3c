#include "dispatch.h"

#include <exception>
#include <string_view>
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

// Runs `body` as a task on the worker pool and answers with what it returns; a body that throws is
// answered with the exception's text.
template <class Body>
void spawn_task(const AppHandle& app, const Responder& responder, Body body) {
  app.workers.spawn([responder, body = std::move(body)]() mutable {
    try {
      answer(responder, body());
    } catch (const std::exception& e) {
      responder.reject(e.what());
    }
  });
}

void run_detect_node(const AppHandle& app, const Invocation& call) {
  auto info = detect_node(app);
  if (info)
    call.responder.resolve_raw(to_json(*info));
  else
    call.responder.resolve(nullptr);
}

// The commands that take only `agentId` and answer at the end of their body.
template <class Answer>
void agent_task(const AppHandle& app, Invocation& call,
                Answer (*body)(const AppHandle&, const std::string&)) {
  auto id = arg_string(call, "agentId");
  if (!id) return call.responder.reject(id.error());
  spawn_task(app, call.responder, [app, id = std::move(*id), body] { return body(app, id); });
}

void get_daemon_task(const AppHandle& app, Invocation& call) {
  auto id = arg_string(call, "agentId");
  if (!id) return call.responder.reject(id.error());
  Responder responder = call.responder;
  app.workers.spawn([app, responder, id = std::move(*id)] {
    try {
      get_agent_daemon(app, id, [responder](DaemonAnswer result) { answer(responder, result); });
    } catch (const std::exception& e) {
      responder.reject(e.what());
    }
  });
}

void set_headless_task(const AppHandle& app, Invocation& call) {
  auto id = arg_string(call, "agentId");
  if (!id) return call.responder.reject(id.error());
  auto headless = arg_bool(call, "headless");
  if (!headless) return call.responder.reject(headless.error());
  spawn_task(app, call.responder, [app, id = std::move(*id), headless = *headless] {
    return set_browser_headless(app, id, headless);
  });
}

void open_file_task(const AppHandle& app, Invocation& call) {
  auto id = arg_string(call, "agentId");
  if (!id) return call.responder.reject(id.error());
  auto rel = arg_string(call, "relPath");
  if (!rel) return call.responder.reject(rel.error());
  spawn_task(app, call.responder,
             [app, id = std::move(*id), rel = std::move(*rel)] { return open_agent_file(app, id, rel); });
}

void open_external_task(const AppHandle& app, Invocation& call) {
  auto url = arg_string(call, "url");
  if (!url) return call.responder.reject(url.error());
  spawn_task(app, call.responder, [app, url = std::move(*url)] { return open_external(app, url); });
}

}  // namespace

bool on_invoke(const AppHandle& app, Invocation& call) {
  // Told apart by length first, then by bytes.
  const std::string_view name = call.name;
  switch (name.size()) {
    case 11:
      if (name != "detect_node") return false;
      run_detect_node(app, call);
      return true;
    case 13:
      if (name != "open_external") return false;
      open_external_task(app, call);
      return true;
    case 15:
      if (name != "open_agent_file") return false;
      open_file_task(app, call);
      return true;
    case 16:
      if (name != "get_agent_daemon") return false;
      get_daemon_task(app, call);
      return true;
    case 17:
      if (name == "stop_agent_daemon") {
        agent_task(app, call, &stop_agent_daemon);
        return true;
      }
      if (name == "remove_agent_data") {
        agent_task(app, call, &remove_agent_data);
        return true;
      }
      return false;
    case 18:
      if (name != "start_agent_daemon") return false;
      agent_task(app, call, &start_agent_daemon);
      return true;
    case 20:
      if (name != "set_browser_headless") return false;
      set_headless_task(app, call);
      return true;
    default:
      return false;
  }
}

}  // namespace zd
