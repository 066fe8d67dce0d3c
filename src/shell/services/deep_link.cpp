// Deep links: on start the application registers itself as the handler of its schemes; `zudodure:` URLs
// given to the first launch or to a later one reach the page as the event "deep-link://new-url" with a
// list of URL texts. URLs that arrive before the page listens are kept and delivered to the first
// listener, so a link that launched the application is not lost.
#include <cstdio>
#include <memory>

#include "services/services.h"
#include "shell.h"
#include "utf8.h"

namespace zd {

namespace {
constexpr const char* kNewUrlEvent = "deep-link://new-url";

struct DeepLinkState {
  std::vector<std::string> schemes;
  nlohmann::json current = nullptr;  // the latest URLs, or null
  std::vector<std::string> pending;  // not yet delivered to any listener
};

// The page gets text: a link whose bytes are not UTF-8 arrives with each invalid sequence replaced.
std::vector<std::string> links_among(const DeepLinkState& state, const std::vector<std::string>& args) {
  std::vector<std::string> urls;
  for (const auto& arg : args)
    for (const auto& scheme : state.schemes) {
      if (arg.size() <= scheme.size() || arg.compare(0, scheme.size() + 1, scheme + ":") != 0) continue;
      if (!is_valid_utf8(arg))
        std::fprintf(stderr, "a %s: link is not valid UTF-8; its invalid bytes are replaced\n",
                     scheme.c_str());
      urls.push_back(utf8_lossy(arg));
    }
  return urls;
}

void deliver(Shell& shell, DeepLinkState& state, std::vector<std::string> urls) {
  if (urls.empty()) return;
  state.current = urls;
  if (shell.listeners().has(kNewUrlEvent)) {
    shell.emit(kNewUrlEvent, urls);
  } else {
    state.pending.insert(state.pending.end(), urls.begin(), urls.end());
  }
}

std::vector<std::string> configured_schemes(const AppContext& context) {
  std::vector<std::string> schemes;
  auto settings = context.service_settings.find("deep-link");
  if (settings == context.service_settings.end()) return schemes;
  const auto& desktop = settings->second.value("desktop", nlohmann::json::object());
  for (const auto& s : desktop.value("schemes", nlohmann::json::array()))
    if (s.is_string()) schemes.push_back(s.get<std::string>());
  return schemes;
}
}  // namespace

Service deep_link_service() {
  auto state = std::make_shared<DeepLinkState>();
  Service service;
  service.name = "deep-link";
  service.init = [state](Shell& shell) -> std::expected<void, std::string> {
    state->schemes = configured_schemes(shell.context());
    if (state->schemes.empty()) return std::unexpected(std::string("no URL scheme configured"));
    // Off the main thread, so the window does not wait for it; a failure costs only the links.
    shell.workers().spawn([&shell, schemes = state->schemes] {
      if (auto registered = shell.backend().register_url_schemes(shell.context(), schemes); !registered)
        std::fprintf(stderr, "could not register the application as the handler of its links: %s\n",
                     registered.error().c_str());
    });
    deliver(shell, *state, links_among(*state, shell.launch_args()));
    shell.events().subscribe<SecondLaunch>([state, &shell](const SecondLaunch& launch) {
      deliver(shell, *state, links_among(*state, launch.args));
    });
    shell.events().subscribe<PageListening>([state, &shell](const PageListening& listening) {
      if (listening.event != kNewUrlEvent || state->pending.empty()) return;
      shell.emit(kNewUrlEvent, std::exchange(state->pending, {}));
    });
    return {};
  };
  service.commands["get_current"] = [state](Shell&, Invocation& call) {
    call.responder.resolve(state->current);
  };
  return service;
}

}  // namespace zd
