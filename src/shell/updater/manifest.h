// The update endpoint's manifest: {"version", "notes", "pub_date", "platforms": {"<platform>": {"url",
// "signature"}}}, and the choice of the update it offers this platform over the running version.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "updater/version.h"

namespace zd::updater {

struct PlatformPackage {
  std::string url;        // https address (http on loopback) of the package: the executable itself
  std::string signature;  // standard Base64 of the package's whole .minisig file
};

struct Manifest {
  std::string version;
  std::string notes;     // empty when absent
  std::string pub_date;  // as published, empty when absent
  std::map<std::string, PlatformPackage, std::less<>> platforms;
};

// What a check found: a newer version for this platform and where its package is.
struct Update {
  std::string version, notes, pub_date;
  PlatformPackage package;
};

// This build's key among the manifest's platforms ("linux-x86_64").
std::string_view current_platform();

// Reads the manifest; a text that is not one fails with a message naming what is wrong. Unknown members
// are ignored, so a later manifest may carry more.
std::expected<Manifest, std::string> parse_manifest(std::string_view text);

// The update for `platform` when the manifest's version is newer than `running`; none when it is not or
// when the manifest has nothing for this platform.
std::optional<Update> offered_update(const Manifest& manifest, const Version& running,
                                     std::string_view platform);

}  // namespace zd::updater
