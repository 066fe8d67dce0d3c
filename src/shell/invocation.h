// One command call from the page, as the bridge delivers it, and the responder that answers it exactly
// once, and the readers of its arguments. Free of GTK: the back end supplies `deliver`; tests supply their
// own.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace zd {

class Responder {
 public:
  // `deliver(ok, payload)`: payload is the JSON text of the result, or the error text. It must be safe to
  // call from any thread (the GTK back end posts to the main loop).
  using Deliver = std::function<void(bool ok, std::string payload)>;
  Responder() = default;
  explicit Responder(Deliver deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

  void resolve(const nlohmann::json& value) const { send(true, value.dump()); }
  // For records whose key order is fixed: already-serialised JSON.
  void resolve_raw(std::string json_text) const { send(true, std::move(json_text)); }
  void reject(std::string error) const { send(false, std::move(error)); }

 private:
  struct State {
    explicit State(Deliver d) : deliver(std::move(d)) {}
    Deliver deliver;
    std::atomic<bool> answered{false};
  };
  void send(bool ok, std::string payload) const {
    if (state_ && !state_->answered.exchange(true)) state_->deliver(ok, std::move(payload));
  }
  std::shared_ptr<State> state_;
};

// Who sent a call, as the back end saw it for this one message; the router's checks read it.
struct Caller {
  std::string window_label;  // the calling window ("main")
  std::string page_url;      // the address of the page that sent it, for the origin rule
  bool main_frame = false;   // sent from the window's main frame (not from a frame inside the page)
};

struct Invocation {
  std::string name;  // "start_agent_daemon", or "plugin:SERVICE|COMMAND"
  nlohmann::json args = nlohmann::json::object();
  Caller caller;
  Responder responder;
};

// Argument errors name the key and the command, like the bridge's own checks.
inline std::string arg_error(const Invocation& call, std::string_view key, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + call.name + "`: " + std::string(why);
}

inline std::expected<std::string, std::string> arg_string(const Invocation& call, std::string_view key) {
  auto it = call.args.find(key);
  if (it == call.args.end() || it->is_null())
    return std::unexpected(
        arg_error(call, key, "command " + call.name + " missing required key " + std::string(key)));
  if (!it->is_string()) return std::unexpected(arg_error(call, key, "invalid type: expected a string"));
  return it->get<std::string>();
}

inline std::expected<bool, std::string> arg_bool(const Invocation& call, std::string_view key) {
  auto it = call.args.find(key);
  if (it == call.args.end() || it->is_null())
    return std::unexpected(
        arg_error(call, key, "command " + call.name + " missing required key " + std::string(key)));
  if (!it->is_boolean()) return std::unexpected(arg_error(call, key, "invalid type: expected a boolean"));
  return it->get<bool>();
}

// An optional text argument: `fallback` when absent or null, an error when it is not a text.
inline std::expected<std::string, std::string> arg_optional_string(const Invocation& call,
                                                                   std::string_view key,
                                                                   std::string fallback) {
  auto it = call.args.find(key);
  if (it == call.args.end() || it->is_null()) return fallback;
  if (!it->is_string()) return std::unexpected(arg_error(call, key, "invalid type: expected a string"));
  return it->get<std::string>();
}

// An optional boolean argument: false when absent or null.
inline std::expected<bool, std::string> arg_optional_bool(const Invocation& call, std::string_view key) {
  auto it = call.args.find(key);
  if (it == call.args.end() || it->is_null()) return false;
  return arg_bool(call, key);
}

}  // namespace zd
