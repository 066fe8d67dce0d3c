/*
 * Ties the manifest, the signature and the download together. check_for_update fetches and parses
 * the manifest, picks this platform's update and runs verify_release on it. download_and_install
 * runs verify_release again before streaming the package into a staged file and hashing it on the
 * way. The key is checked before the trusted comment is read, the version before anything is
 * downloaded, and the package signature and executable check before install. Each step thus works
 * only on what the step before accepted.
 */
#include "updater/updater.h"

#include "updater/install.h"

namespace zd::updater {

std::expected<Signature, std::string> verify_release(const Update& update, const PublicKey& key,
                                                     const Version& running) {
  auto signature = parse_signature(update.package.signature);
  if (!signature) return std::unexpected(signature.error());
  if (auto verified = verify_trusted_comment(*signature, key); !verified)
    return std::unexpected(verified.error());
  const auto refused = [](const std::string& why) {
    return std::unexpected("the update is refused: " + why);
  };
  // The version is read only after verify_trusted_comment passed, so it is the publisher's text
  // and not the manifest's.
  const auto signed_text = version_of(signature->trusted_comment);
  if (!signed_text) return refused("its signature names no version (no \"version:\" in its trusted comment)");
  const auto signed_version = parse_version(*signed_text);
  if (!signed_version) return refused("its signed version \"" + *signed_text + "\" is not a version");
  const auto offered = parse_version(update.version);
  // Versions are compared as versions, not strings. A manifest's "v0.3.0" matches a signed
  // "0.3.0+build1", since parse_version drops both the "v" and the metadata. A manifest version
  // that does not parse is refused.
  if (!offered || compare(*signed_version, *offered) != 0)
    return refused("it is offered as version " + update.version + " but signed as version " + *signed_text);
  // A version equal to the running one is refused too, so a signed copy of the running release is
  // not offered again.
  if (compare(*signed_version, running) <= 0)
    return refused("its signed version " + *signed_text + " is not newer than the running version " +
                   to_string(running));
  return signature;
}

std::expected<std::optional<Update>, std::string> check_for_update(const std::string& endpoint,
                                                                   const Version& running,
                                                                   const PublicKey& key) {
  std::string text;
  // The callback keeps every piece and never stops the transfer itself. The size bound is left to
  // http_get's limit argument.
  auto fetched = http_get(endpoint, kMaxManifestBytes, [&text](std::string_view piece) {
    text.append(piece);
    return std::expected<void, std::string>();
  });
  if (!fetched) return std::unexpected(fetched.error());
  auto manifest = parse_manifest(text);
  if (!manifest) return std::unexpected(manifest.error());
  auto update = offered_update(*manifest, running, current_platform());
  // Having no newer version for this platform is not an error: the result is an empty optional,
  // and nothing is verified.
  if (!update) return std::nullopt;
  if (auto release = verify_release(*update, key, running); !release) return std::unexpected(release.error());
  return update;
}

std::expected<void, std::string> download_and_install(const Update& update, const PublicKey& key,
                                                      const Version& running,
                                                      const std::filesystem::path& installed,
                                                      const DownloadEvents& events, StallLimit stall) {
  // Checked again because the Update comes from the caller and may not have passed through
  // check_for_update.
  auto signature = verify_release(update, key, running);
  if (!signature) return std::unexpected(signature.error());
  auto staged = StagedPackage::create(installed);
  if (!staged) return std::unexpected(staged.error());

  // Written to the file as it arrives and hashed on the way, so memory stays flat whatever its size.
  PackageHash hash;
  auto downloaded = http_get(
      update.package.url, kMaxPackageBytes,
      [&](std::string_view piece) {
        hash.add(piece);
        return staged->write(piece);
      },
      events, stall);
  if (!downloaded) return std::unexpected(downloaded.error());
  const auto digest = hash.finish();
  // A prehashed signature needs only the digest, so no package bytes are passed. A legacy one
  // needs the whole package, which is read back from the staged file.
  auto verified = signature->prehashed ? verify_package(*signature, key, digest, {})
                                       : staged->with_contents([&](std::string_view package) {
                                           return verify_package(*signature, key, digest, package);
                                         });
  if (!verified) return std::unexpected(verified.error());
  // Only a package whose signature matched reaches the executable check, and only then install.
  if (auto executable = staged->check_executable(); !executable) return std::unexpected(executable.error());
  return staged->install();
}

}  // namespace zd::updater
