// Minisign signatures checked with libsodium: Ed25519 over the package ("Ed") or over its BLAKE2b-512
// hash ("ED"), and the signature of the trusted comment, which binds the comment to the package's
// signature. The trusted comment carries the release's version (`version_of`).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zd::updater {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// `text` is standard Base64 of the two-line public-key file (comment line, then the key line).
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// A package's .minisig file, read but not yet verified.
struct Signature {
  bool prehashed = true;  // "ED": signs the package's BLAKE2b-512 hash; "Ed" (legacy): the package itself
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> package_signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> comment_signature{};
};

// `text` is standard Base64 of the whole .minisig file.
std::expected<Signature, std::string> parse_signature(std::string_view text);

// Checks that `key` made the signature and signed its trusted comment, so the comment's fields are the
// publisher's. Says nothing yet about the package.
std::expected<void, std::string> verify_trusted_comment(const Signature& signature, const PublicKey& key);

// The value of the trusted comment's `version:` field; the comment is tab-separated fields such as
// "timestamp:1765500000", "file:zudodure-dashboard", "version:0.3.0". None when there is no such field.
std::optional<std::string> version_of(std::string_view trusted_comment);

// The BLAKE2b-512 hash of a package, taken a piece at a time as it arrives.
class PackageHash {
 public:
  PackageHash();
  ~PackageHash();
  PackageHash(const PackageHash&) = delete;
  PackageHash& operator=(const PackageHash&) = delete;
  void add(std::string_view piece);
  std::array<unsigned char, 64> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Checks the package against the signature: a prehashed signature against `hash`, the package's
// BLAKE2b-512; a legacy one against `package`, its whole bytes.
std::expected<void, std::string> verify_package(const Signature& signature, const PublicKey& key,
                                                const std::array<unsigned char, 64>& hash,
                                                std::string_view package);

}  // namespace zd::updater
