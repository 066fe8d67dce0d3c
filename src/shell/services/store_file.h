// The key-value store's files: JSON objects in the application data directory, read whole and written whole.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace zd {

struct KeyValueStore {
  std::filesystem::path file;
  nlohmann::json defaults = nlohmann::json::object();  // what a missing file and `reset` give
  nlohmann::json entries = nlohmann::json::object();
};

// The file of a store named by `name` inside `data_dir`. The name must be relative and stay inside the
// directory, so a page cannot read or overwrite files elsewhere.
std::expected<std::filesystem::path, std::string> store_file_path(const std::filesystem::path& data_dir,
                                                                  const std::string& name);

// The file's object, `defaults` when there is no file yet; the JSON reader's error text when it does not
// parse, or a note when it is not an object.
std::expected<nlohmann::json, std::string> read_store_file(const std::filesystem::path& file,
                                                           const nlohmann::json& defaults);

// Writes the entries whole, pretty-printed, creating the directory when needed.
std::expected<void, std::string> write_store_file(const KeyValueStore& store);

}  // namespace zd
