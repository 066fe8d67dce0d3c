// Where the web view keeps what it stores, made private before it opens anything: its local storage holds
// the gateway session and the local daemons' tokens. The data folder and the storage folders are the
// user's alone (0700), the local storage file of the application's own origin is created 0600 before the
// web view writes it (SQLite gives its journal files the same mode), and the cache goes under the cache
// folder rather than among the data.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zd {

struct WebStorage {
  std::filesystem::path data;   // <data dir>/webview
  std::filesystem::path cache;  // <cache dir>/webview
};

// `app_scheme` names the application's own origin ("<scheme>://localhost"), whose local storage file the
// web view keeps as "localstorage/<scheme>_localhost_0.localstorage". Folders and files of an earlier,
// laxer run are made private too; the cache an earlier run kept among the data is removed.
std::expected<WebStorage, std::string> prepare_web_storage(const std::filesystem::path& data_dir,
                                                           const std::filesystem::path& cache_dir,
                                                           std::string_view app_scheme);

}  // namespace zd
