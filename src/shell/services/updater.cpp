// The updater's settings: one endpoint and the minisign public key, checked when the shell is built so a
// build with a broken key does not start. Checking, downloading and installing come with self-update.
#include <optional>
#include <string_view>

#include "services/services.h"
#include "shell.h"

namespace zd {

namespace {

// Standard Base64 with "=" padding; none when the text is not Base64.
std::optional<std::string> decode_base64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (text.ends_with('=')) text.remove_suffix(1);
  std::string out;
  unsigned bits = 0, count = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(v);
    if ((count += 6) >= 8) out.push_back(static_cast<char>((bits >> (count -= 8)) & 0xFF));
  }
  return out;
}

// The key is Base64 of a two-line minisign public-key file; its second line is Base64 of "Ed", an 8-byte
// key id and a 32-byte Ed25519 key.
std::expected<void, std::string> check_public_key(const std::string& pubkey) {
  auto file = decode_base64(pubkey);
  auto nl = file ? file->find('\n') : std::string::npos;
  if (nl == std::string::npos)
    return std::unexpected(std::string("updater public key is not a minisign key"));
  std::string line = file->substr(nl + 1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  auto raw = decode_base64(line);
  if (!raw || raw->size() != 42 || !raw->starts_with("Ed"))
    return std::unexpected(std::string("updater public key is not a minisign Ed25519 key"));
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
