// Minisign signatures checked with libsodium: Ed25519 over the package ("Ed") or over its BLAKE2b-512
// hash ("ED"), and the signature of the trusted comment, which binds it to the package's signature.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zd::updater {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// `text` is standard Base64 of the two-line public-key file (comment line, then the key line).
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// `signature` is standard Base64 of the whole .minisig file. Succeeds only when the package, the key and
// the trusted comment all verify.
std::expected<void, std::string> verify_signature(std::string_view package, std::string_view signature,
                                                  const PublicKey& key);

}  // namespace zd::updater
