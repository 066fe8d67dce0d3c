// The application's own .desktop entry, so the desktop opens `zudodure:` links with this executable
// wherever it lives: written on start when it is missing or differs, with the icon beside it, and made
// the default handler of each of the application's URL schemes.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zd {

struct DesktopEntry {
  std::string id;    // "<package name>.desktop"
  std::string name;  // shown by the desktop
  std::string comment;
  std::filesystem::path executable;
  std::filesystem::path icon;  // a PNG file
  std::vector<std::string> schemes;
};

// The entry's text: Exec runs the executable with the link as its argument (quoted as the desktop entry
// format asks), and MimeType lists x-scheme-handler/<scheme> for each scheme.
std::string desktop_entry_text(const DesktopEntry& entry);

// The Exec value for `executable` with a link argument ("%u").
std::string desktop_exec_line(const std::filesystem::path& executable);

// Writes the icon and the entry under `data_home` (applications/, icons/) when they are missing or differ,
// and makes the entry the default handler of each scheme. The first failure's text.
std::expected<void, std::string> register_desktop_entry(const DesktopEntry& entry,
                                                        std::span<const unsigned char> icon_png,
                                                        const std::filesystem::path& data_home);

}  // namespace zd
