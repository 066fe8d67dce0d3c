// The update road without the shell: ask the endpoint's manifest for a newer version, then download its
// package, check its signature against the compiled-in key and put it in place of the installed executable.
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

// The update the endpoint offers over `running`, or none; fails when the endpoint cannot be reached or its
// manifest cannot be read.
std::expected<std::optional<Update>, std::string> check_for_update(const std::string& endpoint,
                                                                   const Version& running);

// Downloads the package (reporting the events), verifies it and installs it at `installed`. On any failure
// the installed executable is left as it was.
std::expected<void, std::string> download_and_install(const Update& update, const PublicKey& key,
                                                      const std::filesystem::path& installed,
                                                      const DownloadEvents& events);

}  // namespace zd::updater
