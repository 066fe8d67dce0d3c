// The update road without the shell: ask the endpoint's manifest for a newer version and check that its
// signature names that version, then download its package, check it against the compiled-in key and put it
// in place of the installed executable.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "updater/download.h"
#include "updater/manifest.h"
#include "updater/minisign.h"
#include "updater/version.h"

namespace zd::updater {

// Bounds on what the endpoint may send.
inline constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
inline constexpr std::size_t kMaxPackageBytes = 1024ul * 1024 * 1024;

// What makes an offered update a release of the publisher's: its signature is the key's, and the signed
// trusted comment's version is the version offered, newer than `running`. The manifest itself is not
// signed, so without this an old, validly signed package could be offered as a new version. Answers the
// signature read; fails with the reason.
std::expected<Signature, std::string> verify_release(const Update& update, const PublicKey& key,
                                                     const Version& running);

// The update the endpoint offers over `running`, or none; fails when the endpoint is refused or cannot be
// reached, its manifest cannot be read, or the update is not a release of the publisher's (verify_release).
std::expected<std::optional<Update>, std::string> check_for_update(const std::string& endpoint,
                                                                   const Version& running,
                                                                   const PublicKey& key);

// Checks the release again, downloads the package beside `installed` as it arrives (reporting the events;
// a download slower than `stall` ends), verifies its signature, refuses anything but an executable program
// for this machine and installs it at `installed`, keeping the executable it replaces beside it until the
// new one has started (install.h). On any failure the installed executable is left as it was, and nothing
// of the download stays.
std::expected<void, std::string> download_and_install(const Update& update, const PublicKey& key,
                                                      const Version& running,
                                                      const std::filesystem::path& installed,
                                                      const DownloadEvents& events, StallLimit stall = {});

}  // namespace zd::updater
