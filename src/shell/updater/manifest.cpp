/*
 * Turns the update manifest's JSON text into a Manifest and picks the package offered to this
 * machine. parse_manifest requires a version that parse_version accepts and a platforms object in
 * which each entry has a url that check_update_address allows and a signature; notes and pub_date
 * may be absent. offered_update then compares the manifest's version with the running one and
 * looks up the name current_platform gives.
 */
#include "updater/manifest.h"

#include <nlohmann/json.hpp>

#include "updater/download.h"

namespace zd::updater {

namespace {

using Json = nlohmann::json;

// A missing member and a JSON null are treated alike: an error when required, an empty text
// otherwise; any other non-text value is an error either way.
std::expected<std::string, std::string> text_member(const Json& object, const char* key, bool required,
                                                    const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    if (required) return std::unexpected(where + " has no \"" + key + "\"");
    return std::string();
  }
  if (!it->is_string()) return std::unexpected(where + ": \"" + key + "\" is not a text");
  return it->get<std::string>();
}

}  // namespace

std::string_view current_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

std::expected<Manifest, std::string> parse_manifest(std::string_view text) {
  const std::string where = "the update manifest";
  // Depth is bounded by the parser's own recursion on what a small document can hold (size is bounded by
  // the download); a malformed text answers an error, never an exception.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return std::unexpected(where + " is not valid JSON");
  if (!doc.is_object()) return std::unexpected(where + " is not a JSON object");

  Manifest manifest;
  auto version = text_member(doc, "version", true, where);
  if (!version) return std::unexpected(version.error());
  if (!parse_version(*version)) return std::unexpected(where + ": \"" + *version + "\" is not a version");
  manifest.version = *version;
  auto notes = text_member(doc, "notes", false, where);
  if (!notes) return std::unexpected(notes.error());
  manifest.notes = *notes;
  auto pub_date = text_member(doc, "pub_date", false, where);
  if (!pub_date) return std::unexpected(pub_date.error());
  manifest.pub_date = *pub_date;

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    return std::unexpected(where + " has no \"platforms\" object");
  // Every entry is checked, not only this machine's: one bad platform rejects the whole manifest.
  for (const auto& [name, entry] : platforms->items()) {
    const std::string at = where + ", platform " + name;
    if (!entry.is_object()) return std::unexpected(at + " is not an object");
    auto url = text_member(entry, "url", true, at);
    if (!url) return std::unexpected(url.error());
    // Checked here as well, so a manifest naming a refused address fails before any package
    // download begins.
    if (auto allowed = check_update_address(*url); !allowed)
      return std::unexpected(at + ": " + allowed.error());
    auto signature = text_member(entry, "signature", true, at);
    if (!signature) return std::unexpected(signature.error());
    manifest.platforms.emplace(name, PlatformPackage{*url, *signature});
  }
  return manifest;
}

std::optional<Update> offered_update(const Manifest& manifest, const Version& running,
                                     std::string_view platform) {
  auto offered = parse_version(manifest.version);
  // A manifest whose version compares equal to or below the running one offers nothing: a manifest
  // of the very version that runs gives compare 0 and no update.
  if (!offered || compare(*offered, running) <= 0) return std::nullopt;
  auto package = manifest.platforms.find(platform);
  // A newer version with no package under this platform's name is no update either.
  if (package == manifest.platforms.end()) return std::nullopt;
  return Update{manifest.version, manifest.notes, manifest.pub_date, package->second};
}

}  // namespace zd::updater
