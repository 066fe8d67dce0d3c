#include "store_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zd {

std::expected<std::filesystem::path, std::string> store_file_path(const std::filesystem::path& data_dir,
                                                                  const std::string& name) {
  const std::filesystem::path relative(name);
  const auto normal = relative.lexically_normal();
  bool inside = !name.empty() && relative.is_relative() && normal.has_filename() && normal != ".";
  for (const auto& part : relative)
    if (part == "..") inside = false;
  if (!inside)
    return std::unexpected("invalid store path " + name +
                           ": expected a file name inside the application data directory");
  return data_dir / normal;
}

std::expected<nlohmann::json, std::string> read_store_file(const std::filesystem::path& file,
                                                           const nlohmann::json& defaults) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (ec) return std::unexpected(ec.message());
    return defaults;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno)));
  std::stringstream text;
  text << in.rdbuf();
  try {
    auto value = nlohmann::json::parse(text.str());
    if (!value.is_object())
      return std::unexpected("store file " + file.string() + " does not hold a JSON object");
    return value;
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<void, std::string> write_store_file(const KeyValueStore& store) {
  std::error_code ec;
  std::filesystem::create_directories(store.file.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  std::ofstream out(store.file, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(std::string(std::strerror(errno)));
  out << store.entries.dump(2);
  out.close();
  if (!out) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

}  // namespace zd
