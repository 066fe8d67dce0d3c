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
#include <string_view>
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
  // Where a link to the executable is made when its path is not plain (launch_path); none: no link.
  std::filesystem::path launcher = {};
};

// The entry's text: Exec runs launch_path(entry) with the link as its argument, MimeType lists
// x-scheme-handler/<scheme> for each scheme, StartupWMClass names the window's class.
std::string desktop_entry_text(const DesktopEntry& entry);

// The Exec value for `executable` with a link argument ("%u"): the path quoted only when it holds a
// character the desktop entry format reserves.
std::string desktop_exec_line(const std::filesystem::path& executable);

// True for a path every opener takes as Exec's first word: letters, digits and "/._-+,@:=" only.
// xdg-open without a known desktop (xdg-utils 1.1) reads the first word up to a space, quotes included,
// and hands it to the shell unquoted; the format's quoting is lost on it.
bool plain_for_openers(const std::filesystem::path& path);

// What Exec starts: the executable when its path is plain, else the launcher (a link to it) when that one
// is, else the executable, quoted (which desktops that read the format, GIO and GNOME, still start).
std::filesystem::path launch_path(const DesktopEntry& entry);

// The program an entry's Exec value runs (the value as the key file gives it), read as freedesktop.org's
// desktop entry format quotes it: the first argument, unquoted ("\"", "\`", "\$" and "\\" inside double
// quotes), with "%%" as "%". Empty when the value holds none or its quotes do not close.
std::string exec_program(std::string_view exec);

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
