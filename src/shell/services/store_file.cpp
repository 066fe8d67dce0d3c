#include "services/store_file.h"

#include "paths.h"
#include "whole_file.h"

namespace zd {

std::expected<std::filesystem::path, std::string> store_file_path(const std::filesystem::path& data_dir,
                                                                  const std::string& name) {
  const std::filesystem::path relative(name);
  const auto base = data_dir.lexically_normal();
  auto file = (base / relative).lexically_normal();
  if (name.empty() || !relative.is_relative() || !file.has_filename() || !path_inside(file, base))
    return std::unexpected("invalid store path " + name +
                           ": expected a file name inside the application data directory");
  return file;
}

std::expected<nlohmann::json, std::string> read_store_file(const std::filesystem::path& file,
                                                           const nlohmann::json& defaults) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (ec) return std::unexpected(ec.message());
    return defaults;
  }
  auto text = read_whole_file(file);
  if (!text) return std::unexpected(text.error());
  try {
    auto value = nlohmann::json::parse(*text);
    if (!value.is_object())
      return std::unexpected("store file " + file.string() + " does not hold a JSON object");
    return value;
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));  // the reader's text names line and column
  }
}

std::expected<void, std::string> write_store_file(const KeyValueStore& store) {
  std::error_code ec;
  std::filesystem::create_directories(store.file.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  // Stores hold sign-in state: readable by the user only, and replaced in one step so a crash mid-write
  // never leaves a store that cannot be read back.
  return replace_whole_file(store.file, store.entries.dump(2),
                            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace zd
