// The application's own .desktop entry, so the desktop opens `zudodure:` links with this executable and
// matches its window to the entry: written, with the icons at their sizes, when no handler of the
// application's URL schemes is set or the registered program is gone, and then made the default handler.
// A handler that still runs another copy of the application is the user's choice and is left alone.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zd {

struct DesktopEntry {
  std::string id;    // "<package name>.desktop"
  std::string name;  // shown by the desktop
  std::string comment;
  std::filesystem::path executable;
  std::string icon;      // an icon theme name; the icons are installed under it
  std::string wm_class;  // the window's class, by which the desktop matches the window to the entry
  std::vector<std::string> schemes;
};

// The entry's text: Exec runs the executable with the link as its argument, MimeType lists
// x-scheme-handler/<scheme> for each scheme, StartupWMClass names the window's class.
std::string desktop_entry_text(const DesktopEntry& entry);

// The Exec value for `executable` with a link argument ("%u"): the path quoted only when it holds a
// character the desktop entry format reserves, so that openers that take the first word as it stands
// (xdg-open without a known desktop) find the program.
std::string desktop_exec_line(const std::filesystem::path& executable);

// The handler a desktop has for a scheme: its entry's id and the program its Exec runs, empty when that
// program is not there.
struct SchemeHandler {
  std::string id;
  std::filesystem::path program;
};

enum class Registration {
  Take,     // no handler, or its program is gone: write the entry and make it the default
  Refresh,  // our entry runs this executable: bring its text up to date
  Leave,    // another program, or another copy of this one, handles the scheme
};

Registration registration_for(const std::optional<SchemeHandler>& current, const DesktopEntry& entry);

// Registers the entry under `data_home` (applications/, icons/hicolor/) as `registration_for` decides for
// each scheme; `icon_pngs` are the application icon's PNG files, installed at their sizes. The first
// failure's text.
std::expected<void, std::string> register_desktop_entry(
    const DesktopEntry& entry, std::span<const std::span<const unsigned char>> icon_pngs,
    const std::filesystem::path& data_home);

}  // namespace zd
