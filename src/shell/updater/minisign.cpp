/*
 * Parses minisign public keys and .minisig files given as Base64 text, and checks them with
 * libsodium's Ed25519 and BLAKE2b. Each text is decoded twice. The outer Base64 gives the file,
 * which is split into lines. The key or signature lines are Base64 again, and their fixed byte
 * layouts are copied into the fixed arrays of PublicKey and Signature. verify_trusted_comment must
 * pass before version_of's answer can be relied on. verify_package needs either a PackageHash fed
 * the whole package or, for a legacy signature, the package bytes themselves.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace zd::updater {

namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;  // 64

// Decodes standard Base64 and skips CR and LF between characters. The output buffer is sized to
// the input because decoding only shrinks: 4 characters give at most 3 bytes. The buffer is then
// cut to the decoded length. A decoding failure gives none.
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
    // Strips a CR so CRLF files split the same way: "a\r\nb\n" gives "a" and "b". An empty line in
    // the middle stays as an empty entry.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// sodium_init returns 1 when libsodium is already started, which also counts as success here, so
// each parse and verify function can call this every time.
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
  // The key line must decode to 42 bytes: the two-byte algorithm "Ed", the 8-byte key id at offset
  // 2 and the 32-byte Ed25519 key at offset 10. The first line of the file is not read.
  auto raw = from_base64(lines[1]);
  if (!raw || raw->size() != 2 + 8 + 32 || !raw->starts_with("Ed"))
    return std::unexpected(std::string("the update key is not a minisign Ed25519 key"));
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
  if (!ensure_sodium()) return std::unexpected(std::string("the signature library cannot start"));
  auto file = from_base64(text);
  if (!file) return std::unexpected(std::string("the update's signature is not Base64"));
  auto lines = lines_of(*file);
  // At least four lines are needed. The second holds the signature, the third must start with
  // "trusted comment: ", and the fourth holds the 64-byte signature over that comment. The first
  // line is not read.
  if (lines.size() < 4 || !lines[2].starts_with(kTrustedPrefix))
    return std::unexpected(std::string("the update's signature is not a minisign signature"));
  auto sig = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  // The signature line must be 74 bytes: 2 algorithm bytes, the 8-byte key id and the 64-byte
  // Ed25519 signature.
  if (!sig || sig->size() != 2 + 8 + kSignatureBytes || !global || global->size() != kSignatureBytes)
    return std::unexpected(std::string("the update's signature is not a minisign signature"));

  std::string_view algorithm(sig->data(), 2);
  if (algorithm != "Ed" && algorithm != "ED")
    return std::unexpected(std::string("the update's signature uses an unknown algorithm"));
  Signature out;
  // Only "Ed" and "ED" are accepted. "ED" marks a signature over the BLAKE2b-512 hash, which
  // verify_package then checks against PackageHash's digest.
  out.prehashed = algorithm == "ED";
  std::memcpy(out.key_id.data(), sig->data() + 2, 8);
  std::memcpy(out.package_signature.data(), sig->data() + 10, kSignatureBytes);
  // Keeps only the text after the prefix, because that text, not the whole line, is what the
  // comment signature covers.
  out.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  std::memcpy(out.comment_signature.data(), global->data(), kSignatureBytes);
  return out;
}

std::expected<void, std::string> verify_trusted_comment(const Signature& signature, const PublicKey& key) {
  if (!ensure_sodium()) return std::unexpected(std::string("the signature library cannot start"));
  // Comparing key ids first turns a wrong key into a clear message rather than a failed signature
  // check.
  if (signature.key_id != key.key_id)
    return std::unexpected(std::string("the update was signed with another key"));
  // The trusted comment is signed together with the package's signature.
  std::string signed_comment(reinterpret_cast<const char*>(signature.package_signature.data()),
                             kSignatureBytes);
  // The message is the 64 signature bytes followed directly by the comment text, so 99 bytes for a
  // 35-character comment. A comment copied from another release's file therefore does not verify
  // here.
  signed_comment.append(signature.trusted_comment);
  if (crypto_sign_verify_detached(signature.comment_signature.data(), bytes(signed_comment),
                                  signed_comment.size(), key.key.data()) != 0)
    return std::unexpected(std::string("the update's trusted comment does not match its signature"));
  return {};
}

std::optional<std::string> version_of(std::string_view trusted_comment) {
  constexpr std::string_view kField = "version:";
  // Scans the tab-separated fields from the left and returns the value of the first one starting
  // with "version:". For example, "timestamp:1\tversion:0.3.0" gives "0.3.0". An empty comment
  // gives none.
  while (true) {
    const auto end = trusted_comment.find('\t');
    std::string_view field = trusted_comment.substr(0, end);
    if (field.starts_with(kField)) return std::string(field.substr(kField.size()));
    if (end == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(end + 1);
  }
}

static_assert(crypto_generichash_BYTES_MAX == 64, "minisign's prehash is BLAKE2b-512");

struct PackageHash::State {
  crypto_generichash_state state;
};

PackageHash::PackageHash() : state_(std::make_unique<State>()) {
  ensure_sodium();
  // Unkeyed BLAKE2b with a 64-byte output, matching finish's array. Every piece must be added, in
  // order, before finish.
  crypto_generichash_init(&state_->state, nullptr, 0, crypto_generichash_BYTES_MAX);
}

PackageHash::~PackageHash() = default;

void PackageHash::add(std::string_view piece) {
  crypto_generichash_update(&state_->state, bytes(piece), piece.size());
}

std::array<unsigned char, 64> PackageHash::finish() {
  std::array<unsigned char, 64> hash{};
  crypto_generichash_final(&state_->state, hash.data(), hash.size());
  return hash;
}

std::expected<void, std::string> verify_package(const Signature& signature, const PublicKey& key,
                                                const std::array<unsigned char, 64>& hash,
                                                std::string_view package) {
  if (!ensure_sodium()) return std::unexpected(std::string("the signature library cannot start"));
  if (signature.key_id != key.key_id)
    return std::unexpected(std::string("the update was signed with another key"));
  // The package view is read only for legacy "Ed" signatures. For prehashed ones only `hash` is
  // checked, so callers may pass an empty package.
  const bool ok = signature.prehashed
                      ? crypto_sign_verify_detached(signature.package_signature.data(), hash.data(),
                                                    hash.size(), key.key.data()) == 0
                      : crypto_sign_verify_detached(signature.package_signature.data(), bytes(package),
                                                    package.size(), key.key.data()) == 0;
  if (!ok) return std::unexpected(std::string("the update's signature does not match the package"));
  return {};
}

}  // namespace zd::updater
