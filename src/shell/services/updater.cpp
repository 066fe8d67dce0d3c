// The updater service: `check` asks the endpoint's manifest for a newer version than the running one and
// keeps what it found; `download_and_install` downloads that update with progress events, verifies its
// minisign signature against the compiled-in key and replaces the installed executable. The endpoint and
// key are checked when the shell is built, so a build with a broken key does not start. An installed update
// is guarded until the new version has started (relaunch.h); `undone` answers the version whose guard put
// the previous executable back since the last start, which the page does not offer again.
#include <cstdlib>
#include <mutex>
#include <optional>

#include "relaunch.h"
#include "services/services.h"
#include "shell.h"
#include "updater/install.h"
#include "updater/updater.h"

namespace zd {

namespace {

constexpr const char* kProgressEvent = "updater://download-progress";

struct UpdaterState {
  std::string endpoint;
  updater::PublicKey key;
  updater::Version running;
  updater::StallLimit stall;
  std::optional<std::string> undone;  // read once at start-up
  std::mutex mutex;                   // guards the three below; the commands' work runs on workers
  std::optional<updater::Update> pending;
  bool installing = false;
  Fd guard;  // the channel to the guard of the update installed in this run
};

struct Settings {
  std::string endpoint, pubkey;
  updater::StallLimit stall;
};

std::expected<Settings, std::string> read_settings(const AppContext& context) {
  auto it = context.service_settings.find("updater");
  if (it == context.service_settings.end()) return std::unexpected(std::string("no updater settings"));
  const auto& settings = it->second;
  auto endpoints = settings.value("endpoints", nlohmann::json::array());
  if (!endpoints.is_array() || endpoints.empty() || !endpoints[0].is_string())
    return std::unexpected(std::string("no updater endpoint"));
  Settings out{endpoints[0].get<std::string>(), settings.value("pubkey", ""), {}};
#if defined(ZUDODURE_AUTOMATION)
  // Test builds only: the desktop tests publish updates from a server and a key of their own.
  if (const char* endpoint = std::getenv("ZUDODURE_TEST_UPDATER_ENDPOINT")) out.endpoint = endpoint;
  if (const char* pubkey = std::getenv("ZUDODURE_TEST_UPDATER_PUBKEY")) out.pubkey = pubkey;
  // And a short window for a download that stalls, so that they need not wait a minute.
  if (const char* seconds = std::getenv("ZUDODURE_TEST_UPDATER_STALL_SECONDS"))
    if (const int window = std::atoi(seconds); window > 0) out.stall.window = std::chrono::seconds(window);
#endif
  return out;
}

nlohmann::json update_answer(const updater::Update& update) {
  return {{"version", update.version}, {"notes", update.notes}, {"pub_date", update.pub_date}};
}

// Download events go to the page from the main loop, in the order they happened.
updater::DownloadEvents page_events(Shell& shell) {
  auto send = [&shell](nlohmann::json payload) {
    shell.backend().post([&shell, payload = std::move(payload)] { shell.emit(kProgressEvent, payload); });
  };
  return {
      .started =
          [send](std::optional<std::uint64_t> length) {
            send({{"event", "Started"},
                  {"data", {{"contentLength", length ? nlohmann::json(*length) : nlohmann::json()}}}});
          },
      .chunk =
          [send](std::size_t bytes) {
            send({{"event", "Progress"}, {"data", {{"chunkLength", bytes}}}});
          },
      .finished =
          [send] {
            send({{"event", "Finished"}});
          },
  };
}

}  // namespace

Service updater_service() {
  auto state = std::make_shared<UpdaterState>();
  Service service;
  service.name = "updater";
  service.init = [state](Shell& shell) -> std::expected<void, std::string> {
    auto settings = read_settings(shell.context());
    if (!settings) return std::unexpected(settings.error());
    auto key = updater::parse_public_key(settings->pubkey);
    if (!key) return std::unexpected(key.error());
    auto running = updater::parse_version(shell.context().version);
    if (!running)
      return std::unexpected("the application's version " + shell.context().version + " is not a version");
    state->endpoint = settings->endpoint;
    state->stall = settings->stall;
    state->key = *key;
    state->running = *running;
    if (const auto& installed = shell.executable()) state->undone = updater::take_undone_version(*installed);
    shell.events().subscribe<Relaunching>([state](const Relaunching&) {
      std::lock_guard lock(state->mutex);
      if (state->guard.fd >= 0) relaunching(state->guard);
    });
    return {};
  };

  service.commands["undone"] = [state](Shell&, Invocation& call) {
    call.responder.resolve(state->undone ? nlohmann::json(*state->undone) : nlohmann::json());
  };

  service.commands["check"] = [state](Shell& shell, Invocation& call) {
    shell.workers().spawn([state, responder = call.responder] {
      auto found = updater::check_for_update(state->endpoint, state->running, state->key);
      if (!found) return responder.reject(found.error());
      std::lock_guard lock(state->mutex);
      state->pending = *found;
      responder.resolve(*found ? update_answer(**found) : nlohmann::json());
    });
  };

  service.commands["download_and_install"] = [state](Shell& shell, Invocation& call) {
    std::optional<updater::Update> update;
    {
      std::lock_guard lock(state->mutex);
      if (!state->pending) return call.responder.reject("no update to install: check for one first");
      if (state->installing) return call.responder.reject("an update is already being installed");
      if (state->guard.fd >= 0)
        return call.responder.reject("an update is installed already: restart the application to use it");
      state->installing = true;
      update = state->pending;
    }
    const auto& installed = shell.executable();
    if (!installed) {
      std::lock_guard lock(state->mutex);
      state->installing = false;
      return call.responder.reject("cannot install the update: the installed executable is unknown (" +
                                   installed.error() + ")");
    }
    shell.workers().spawn([state, update = std::move(*update), target = *installed,
                           args = shell.launch_args(), events = page_events(shell),
                           responder = call.responder] {
      auto done =
          updater::download_and_install(update, state->key, state->running, target, events, state->stall);
      std::expected<Fd, std::string> guard = std::unexpected(std::string());
      if (done) {
        guard = start_update_guard({target, updater::previous_executable(target),
                                    updater::undone_marker(target), update.version, args});
        // Unguarded, an update that cannot start would stay for good: it is not kept.
        if (!guard) {
          updater::undo_install(target);
          done = std::unexpected("cannot install the update: " + guard.error());
        }
      }
      {
        std::lock_guard lock(state->mutex);
        state->installing = false;
        if (guard) state->guard = std::move(*guard);
      }
      if (!done) return responder.reject(done.error());
      responder.resolve(nullptr);
    });
  };
  return service;
}

}  // namespace zd
