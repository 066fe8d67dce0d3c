// The key-value store: named JSON objects kept in files under the application data directory. Every
// command names its store by `path` (relative to that directory) and loads it on first use; every change
// writes the file whole, so nothing is lost when the application ends. Main thread only.
#include <map>
#include <memory>

#include "services/services.h"
#include "services/store_file.h"
#include "shell.h"

namespace zd {

namespace {

using Stores = std::map<std::string, KeyValueStore, std::less<>>;
using StoreCommand = std::function<void(KeyValueStore&, Invocation&)>;

// Gives the cached store when this name was loaded before, so the `defaults` argument only counts
// on the first load and later calls cannot change it. Otherwise it resolves the file, reads it and
// caches the result. On any error nothing is cached, so the next call tries again. Pointers into
// the std::map stay valid when other stores are added later.
std::expected<KeyValueStore*, std::string> open_store(Shell& shell, Stores& stores, const Invocation& call) {
  auto name = arg_string(call, "path");
  if (!name) return std::unexpected(name.error());
  if (auto it = stores.find(*name); it != stores.end()) return &it->second;
  if (!shell.data_dir()) return std::unexpected(shell.data_dir().error());
  auto file = store_file_path(*shell.data_dir(), *name);
  if (!file) return std::unexpected(file.error());
  KeyValueStore store{*file};
  // An absent or null `defaults` keeps the empty object. Anything else that is not an object is
  // refused, which keeps `entries` always an object.
  if (auto defaults = call.args.find("defaults"); defaults != call.args.end() && !defaults->is_null()) {
    if (!defaults->is_object())
      return std::unexpected(arg_error(call, "defaults", "invalid type: expected an object"));
    store.defaults = *defaults;
  }
  // With no file yet, the defaults become the entries. For example, defaults {"theme":"dark"} and
  // no file give entries {"theme":"dark"}.
  auto entries = read_store_file(store.file, store.defaults);
  if (!entries) return std::unexpected(entries.error());
  store.entries = std::move(*entries);
  return &stores.emplace(*name, std::move(store)).first->second;
}

// Runs `body` on the named store, loading it first when needed.
ServiceCommand on_store(std::shared_ptr<Stores> stores, StoreCommand body) {
  // Every command made here captures the same map, so they all share loaded stores.
  return [stores = std::move(stores), body = std::move(body)](Shell& shell, Invocation& call) {
    auto store = open_store(shell, *stores, call);
    // When the store cannot be opened the body never runs and the call is rejected.
    if (!store) return call.responder.reject(store.error());
    body(**store, call);
  };
}

// Writes the store and answers `answer`, or the write's error.
void save_and_answer(const KeyValueStore& store, const Invocation& call, const nlohmann::json& answer) {
  // The change to `entries` was made before this write, so a failed write rejects the call but the
  // change stays in memory.
  if (auto saved = write_store_file(store); !saved) return call.responder.reject(saved.error());
  call.responder.resolve(answer);
}

}  // namespace

Service store_service() {
  auto stores = std::make_shared<Stores>();
  Service service;
  service.name = "store";
  auto& c = service.commands;

  // Loads (or finds) the store and answers the `path` argument exactly as it was sent.
  c["load"] =
      on_store(stores, [](KeyValueStore&, Invocation& call) { call.responder.resolve(call.args["path"]); });
  // Loads nothing: answers the name only when an earlier command already opened that store, and
  // null otherwise.
  c["get_store"] = [stores](Shell&, Invocation& call) {
    auto name = arg_string(call, "path");
    if (!name) return call.responder.reject(name.error());
    call.responder.resolve(stores->contains(*name) ? nlohmann::json(*name) : nlohmann::json());
  };
  c["get"] = on_store(stores, [](KeyValueStore& store, Invocation& call) {
    auto key = arg_string(call, "key");
    if (!key) return call.responder.reject(key.error());
    // A missing key answers null.
    call.responder.resolve(store.entries.value(*key, nlohmann::json()));
  });
  c["has"] = on_store(stores, [](KeyValueStore& store, Invocation& call) {
    auto key = arg_string(call, "key");
    if (!key) return call.responder.reject(key.error());
    call.responder.resolve(store.entries.contains(*key));
  });
  c["set"] = on_store(stores, [](KeyValueStore& store, Invocation& call) {
    auto key = arg_string(call, "key");
    if (!key) return call.responder.reject(key.error());
    // A missing `value` stores null, so the key then exists and `has` answers true for it.
    store.entries[*key] = call.args.value("value", nlohmann::json());
    save_and_answer(store, call, nullptr);
  });
  c["delete"] = on_store(stores, [](KeyValueStore& store, Invocation& call) {
    auto key = arg_string(call, "key");
    if (!key) return call.responder.reject(key.error());
    // Answers whether the key was there, and writes the file in both cases.
    bool existed = store.entries.erase(*key) > 0;
    save_and_answer(store, call, existed);
  });
  c["clear"] = on_store(stores, [](KeyValueStore& store, Invocation& call) {
    store.entries = nlohmann::json::object();
    save_and_answer(store, call, nullptr);
  });
  c["reset"] = on_store(stores, [](KeyValueStore& store, Invocation& call) {
    // Goes back to the defaults given at the first load, or to the empty object when none were
    // given.
    store.entries = store.defaults;
    save_and_answer(store, call, nullptr);
  });
  c["keys"] = on_store(stores, [](KeyValueStore& store, Invocation& call) {
    auto keys = nlohmann::json::array();
    // `keys`, `values` and `entries` walk the object in the same order, so their positions line
    // up.
    for (const auto& [key, value] : store.entries.items()) keys.push_back(key);
    call.responder.resolve(keys);
  });
  c["values"] = on_store(stores, [](KeyValueStore& store, Invocation& call) {
    auto values = nlohmann::json::array();
    for (const auto& [key, value] : store.entries.items()) values.push_back(value);
    call.responder.resolve(values);
  });
  c["entries"] = on_store(stores, [](KeyValueStore& store, Invocation& call) {
    auto entries = nlohmann::json::array();
    // Each entry is a two-element [key, value] array, because the target is an array and not an
    // object.
    for (const auto& [key, value] : store.entries.items()) entries.push_back({key, value});
    call.responder.resolve(entries);
  });
  c["length"] = on_store(
      stores, [](KeyValueStore& store, Invocation& call) { call.responder.resolve(store.entries.size()); });
  // Writes the entries as they are, without changing them.
  c["save"] =
      on_store(stores, [](KeyValueStore& store, Invocation& call) { save_and_answer(store, call, nullptr); });
  c["reload"] = on_store(stores, [](KeyValueStore& store, Invocation& call) {
    // When the file has been removed, this brings back the defaults. On a read or parse error the
    // entries in memory stay as they were.
    auto entries = read_store_file(store.file, store.defaults);
    if (!entries) return call.responder.reject(entries.error());
    store.entries = std::move(*entries);
    call.responder.resolve(nullptr);
  });
  return service;
}

}  // namespace zd
