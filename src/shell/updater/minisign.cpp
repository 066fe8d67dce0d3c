#include "updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace zd::updater {

namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;  // 64

std::optional<std::string> from_base64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        "\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

// The file's lines without their terminators (a final newline adds no empty line).
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool ensure_sodium() {
  return sodium_init() >= 0;
}

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
  if (!ensure_sodium()) return std::unexpected(std::string("the signature library cannot start"));
  auto file = from_base64(text);
  if (!file) return std::unexpected(std::string("the update key is not Base64"));
  auto lines = lines_of(*file);
  if (lines.size() < 2) return std::unexpected(std::string("the update key is not a minisign public key"));
  auto raw = from_base64(lines[1]);
  if (!raw || raw->size() != 2 + 8 + 32 || !raw->starts_with("Ed"))
    return std::unexpected(std::string("the update key is not a minisign Ed25519 key"));
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::expected<void, std::string> verify_signature(std::string_view package, std::string_view signature,
                                                  const PublicKey& key) {
  if (!ensure_sodium()) return std::unexpected(std::string("the signature library cannot start"));
  auto file = from_base64(signature);
  if (!file) return std::unexpected(std::string("the update's signature is not Base64"));
  auto lines = lines_of(*file);
  if (lines.size() < 4 || !lines[2].starts_with(kTrustedPrefix))
    return std::unexpected(std::string("the update's signature is not a minisign signature"));
  auto sig = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  if (!sig || sig->size() != 2 + 8 + kSignatureBytes || !global || global->size() != kSignatureBytes)
    return std::unexpected(std::string("the update's signature is not a minisign signature"));

  std::string_view algorithm(sig->data(), 2);
  if (algorithm != "Ed" && algorithm != "ED")
    return std::unexpected(std::string("the update's signature uses an unknown algorithm"));
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return std::unexpected(std::string("the update was signed with another key"));
  const unsigned char* signature_bytes = bytes(*sig) + 10;

  bool package_ok;
  if (algorithm == "ED") {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, bytes(package), package.size(), nullptr, 0);
    package_ok = crypto_sign_verify_detached(signature_bytes, hash, sizeof hash, key.key.data()) == 0;
  } else {
    package_ok =
        crypto_sign_verify_detached(signature_bytes, bytes(package), package.size(), key.key.data()) == 0;
  }
  if (!package_ok) return std::unexpected(std::string("the update's signature does not match the package"));

  // The trusted comment is signed together with the package's signature.
  std::string_view comment = lines[2].substr(kTrustedPrefix.size());
  std::string signed_comment(reinterpret_cast<const char*>(signature_bytes), kSignatureBytes);
  signed_comment.append(comment);
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_comment), signed_comment.size(),
                                  key.key.data()) != 0)
    return std::unexpected(std::string("the update's trusted comment does not match its signature"));
  return {};
}

}  // namespace zd::updater
