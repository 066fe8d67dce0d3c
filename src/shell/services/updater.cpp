// The updater's settings: one endpoint and the minisign public key, checked when the shell is built so a
// build with a broken key does not start. Checking, downloading and installing come with self-update.
#include <glib.h>

#include "services.h"

namespace zd {

namespace {
// The key is Base64 of a two-line minisign public-key file; its second line is Base64 of "Ed", an 8-byte
// key id and a 32-byte Ed25519 key.
std::expected<void, std::string> check_public_key(const std::string& pubkey) {
  gsize size = 0;
  guchar* text = g_base64_decode(pubkey.c_str(), &size);
  std::string file(reinterpret_cast<char*>(text), size);
  g_free(text);
  auto nl = file.find('\n');
  if (nl == std::string::npos)
    return std::unexpected(std::string("updater public key is not a minisign key"));
  std::string line = file.substr(nl + 1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  guchar* raw = g_base64_decode(line.c_str(), &size);
  bool ok = size == 42 && raw[0] == 'E' && raw[1] == 'd';
  g_free(raw);
  if (!ok) return std::unexpected(std::string("updater public key is not a minisign Ed25519 key"));
  return {};
}
}  // namespace

Service updater_service() {
  Service service;
  service.name = "updater";
  service.init = [](Shell& shell) -> std::expected<void, std::string> {
    auto it = shell.context().service_settings.find("updater");
    if (it == shell.context().service_settings.end())
      return std::unexpected(std::string("no updater settings"));
    const auto& settings = it->second;
    if (!settings.contains("endpoints") || settings["endpoints"].empty())
      return std::unexpected(std::string("no updater endpoint"));
    return check_public_key(settings.value("pubkey", ""));
  };
  return service;
}

}  // namespace zd
