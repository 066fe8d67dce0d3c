#include "updater/updater.h"

#include "updater/install.h"

namespace zd::updater {

std::expected<std::optional<Update>, std::string> check_for_update(const std::string& endpoint,
                                                                   const Version& running) {
  auto text = http_get(endpoint, kMaxManifestBytes);
  if (!text) return std::unexpected(text.error());
  auto manifest = parse_manifest(*text);
  if (!manifest) return std::unexpected(manifest.error());
  return offered_update(*manifest, running, current_platform());
}

std::expected<void, std::string> download_and_install(const Update& update, const PublicKey& key,
                                                      const std::filesystem::path& installed,
                                                      const DownloadEvents& events) {
  auto package = http_get(update.package.url, kMaxPackageBytes, events);
  if (!package) return std::unexpected(package.error());
  if (auto verified = verify_signature(*package, update.package.signature, key); !verified)
    return std::unexpected(verified.error());
  return replace_executable(installed, *package);
}

}  // namespace zd::updater
