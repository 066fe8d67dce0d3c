/*
 * Registers the application with the desktop as the handler of its URL schemes.
 * register_desktop_entry asks GIO for each scheme's default handler, reduces it to an id and the
 * program its Exec runs (program_of, exec_program), and lets registration_for choose Take, Refresh
 * or Leave. Only when some scheme is Take or Refresh does it install the icons, link the launcher
 * if launch_path picks it, and write the entry. It then makes the entry the default for the Take
 * schemes only. The first failure stops the remaining steps, so earlier ones may already have
 * happened.
 */
#include "gtk/desktop_entry.h"

#include <gio/gdesktopappinfo.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>

#include "gtk/glib_ptr.h"
#include "gtk/icons.h"
#include "whole_file.h"

namespace zd {

namespace {

namespace fs = std::filesystem;

// Writes `contents` unless the file already holds exactly that; creates the folder.
std::expected<void, std::string> write_if_changed(const fs::path& file, std::string_view contents) {
  // An unchanged file is left untouched; a file that cannot be read is simply written.
  if (auto current = read_whole_file(file); current && *current == contents) return {};
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  return write_whole_file(file, contents);
}

// The program an entry's Exec runs, as the desktop would find it; empty when it is not there. Not GIO's
// "executable", which is the Exec text up to its first space, quotes included.
fs::path program_of(GAppInfo* info) {
  const char* commandline = g_app_info_get_commandline(info);
  // The commandline is the Exec value; for `"/opt/my app/zd" %u` the program is `/opt/my app/zd`.
  // A null commandline counts as empty.
  const std::string program = exec_program(commandline ? commandline : "");
  if (program.empty()) return {};
  // An absolute path counts only if this process may execute it; a bare name is looked up in PATH.
  if (g_path_is_absolute(program.c_str()))
    return ::access(program.c_str(), X_OK) == 0 ? fs::path(program) : fs::path();
  GCharPtr found(g_find_program_in_path(program.c_str()));
  return found ? fs::path(found.get()) : fs::path();
}

// Points the launcher at the executable, replacing in one step whatever it was.
std::expected<void, std::string> link_launcher(const fs::path& launcher, const fs::path& executable) {
  std::error_code ec;
  // A link that already points at the executable is kept as it is.
  if (fs::is_symlink(launcher, ec) && fs::read_symlink(launcher, ec) == executable && !ec) return {};
  fs::create_directories(launcher.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  // The new link is made beside the launcher and renamed over it, so the launcher path always
  // names something. A ".new" left by an earlier failed attempt is removed first, or
  // create_symlink would fail.
  const fs::path fresh = launcher.string() + ".new";
  fs::remove(fresh, ec);
  fs::create_symlink(executable, fresh, ec);
  if (!ec) fs::rename(fresh, launcher, ec);
  if (ec) return std::unexpected("the launcher " + launcher.string() + ": " + ec.message());
  return {};
}

std::optional<SchemeHandler> current_handler(const std::string& scheme) {
  GObjectPtr<GAppInfo> current(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  if (!current) return std::nullopt;
  const char* id = g_app_info_get_id(current.get());
  // A missing id becomes empty; a missing program makes registration_for answer Take.
  return SchemeHandler{id ? id : "", program_of(current.get())};
}

std::expected<void, std::string> make_default_handler(const fs::path& entry_file, const std::string& scheme) {
  GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(entry_file.c_str()));
  if (!info) return std::unexpected("the desktop entry " + entry_file.string() + " does not load");
  GError* error = nullptr;
  const std::string type = "x-scheme-handler/" + scheme;
  g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type.c_str(), &error);
  // GIO sets `error` only on failure; `owned` frees it either way.
  GErrorPtr owned(error);
  if (error) return std::unexpected(std::string(error->message));
  return {};
}

// The icons under the theme's fallback, one folder per size ("hicolor/128x128/apps/<name>.png").
std::expected<void, std::string> install_icons(std::span<const std::span<const unsigned char>> pngs,
                                               const std::string& name, const fs::path& data_home) {
  for (auto png : pngs) {
    // Each PNG is decoded on its own, so decoded[0] is this image. Its folder comes from its real
    // pixel size (128 by 128 gives "128x128"), and the bytes are written as given.
    auto decoded = decode_icons(std::span(&png, 1));
    if (decoded.empty()) return std::unexpected(std::string("an application icon is not a PNG image"));
    const int width = gdk_pixbuf_get_width(decoded[0].get());
    const int height = gdk_pixbuf_get_height(decoded[0].get());
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const fs::path file = data_home / "icons" / "hicolor" / size / "apps" / (name + ".png");
    auto written =
        write_if_changed(file, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    if (!written) return written;
  }
  return {};
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // An empty path, or a comparison that fails (say, one side is missing), counts as a different
  // file.
  return !a.empty() && fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

std::string desktop_exec_line(const fs::path& executable) {
  // Reserved in Exec arguments: an argument holding one of them is quoted whole. Inside the quotes `"`,
  // `` ` ``, `$` and `\` take a backslash; "%" is doubled everywhere, as field codes start with it.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  const std::string path = executable.string();
  // "/usr/bin/zd" gives `/usr/bin/zd %u`; "/opt/my app/zd" holds a space and gives `"/opt/my
  // app/zd" %u`. A "%" is doubled either way, so "/a%b" gives `/a%%b %u`.
  const bool quoted = path.find_first_of(kReserved) != std::string::npos;
  std::string line = quoted ? "\"" : "";
  for (char c : path) {
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) line += '\\';
    if (c == '%') line += '%';
    line += c;
  }
  return line + (quoted ? "\" %u" : " %u");
}

bool plain_for_openers(const fs::path& path) {
  const std::string text = path.string();
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return g_ascii_isalnum(c) || std::string_view("/._-+,@:=").find(c) != std::string_view::npos;
  });
}

fs::path launch_path(const DesktopEntry& entry) {
  // An empty launcher is not plain, so without one the executable is always chosen.
  if (plain_for_openers(entry.executable) || !plain_for_openers(entry.launcher)) return entry.executable;
  return entry.launcher;
}

std::string exec_program(std::string_view exec) {
  std::size_t at = exec.find_first_not_of(" \t");
  if (at == std::string_view::npos) return {};
  std::string program;
  if (exec[at] == '"') {
    for (++at;; ++at) {
      // An unclosed quote yields no program at all, not a partial one.
      if (at >= exec.size()) return {};  // the quotes do not close
      const char c = exec[at];
      if (c == '"') break;
      // Only the four characters the format lets be escaped drop their backslash; any other
      // backslash stays in the program.
      if (c == '\\' && at + 1 < exec.size() &&
          std::string_view("\"`$\\").find(exec[at + 1]) != std::string_view::npos)
        ++at;
      program += exec[at];
    }
  } else {
    const std::size_t end = exec.find_first_of(" \t", at);
    program = exec.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
  }
  // Stepping past the kept "%" stops it pairing with the next one: "a%%%%b" becomes "a%%b".
  for (std::size_t percent = 0; (percent = program.find("%%", percent)) != std::string::npos; ++percent)
    program.erase(percent, 1);
  return program;
}

std::string desktop_entry_text(const DesktopEntry& entry) {
  GKeyFilePtr file(g_key_file_new());
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, entry.name.c_str());
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_COMMENT, entry.comment.c_str());
  // Values of type string escape a backslash once more, as the format asks, over the Exec quoting.
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC,
                        desktop_exec_line(launch_path(entry)).c_str());
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_ICON, entry.icon.c_str());
  g_key_file_set_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  g_key_file_set_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_STARTUP_NOTIFY, TRUE);
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS, entry.wm_class.c_str());
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_CATEGORIES, "Development;");
  std::string types;
  // Each type ends with ";", as the format's lists require; with no schemes the value is empty.
  for (const auto& scheme : entry.schemes) types += "x-scheme-handler/" + scheme + ";";
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, types.c_str());
  GCharPtr text(g_key_file_to_data(file.get(), nullptr, nullptr));
  return text ? text.get() : "";
}

Registration registration_for(const std::optional<SchemeHandler>& current, const DesktopEntry& entry) {
  // Refresh needs both the same file and the same entry id. The same executable under another id,
  // or any other program, is left alone.
  if (!current || current->program.empty()) return Registration::Take;
  if (same_file(current->program, entry.executable))
    return current->id == entry.id ? Registration::Refresh : Registration::Leave;
  return Registration::Leave;
}

std::expected<void, std::string> register_desktop_entry(
    const DesktopEntry& entry, std::span<const std::span<const unsigned char>> icon_pngs,
    const fs::path& data_home) {
  std::vector<std::string> to_take;
  bool write = false;
  for (const auto& scheme : entry.schemes) {
    switch (registration_for(current_handler(scheme), entry)) {
      case Registration::Take:
        to_take.push_back(scheme);
        write = true;
        break;
      case Registration::Refresh:
        write = true;
        break;
      case Registration::Leave:
        break;
    }
  }
  // When every scheme is Leave, or there are none, nothing is written: no icons, link or entry.
  if (!write) return {};
  if (auto installed = install_icons(icon_pngs, entry.icon, data_home); !installed) return installed;
  // The link is made only when Exec will name the launcher, so it exists before the desktop can
  // run the entry.
  if (launch_path(entry) == entry.launcher)
    if (auto linked = link_launcher(entry.launcher, entry.executable); !linked) return linked;
  const fs::path file = data_home / "applications" / entry.id;
  if (auto written = write_if_changed(file, desktop_entry_text(entry)); !written) return written;
  // The entry is made the default only after its file is written, so GIO loads the current text.
  // Refresh schemes already point at this entry and are not set again.
  for (const auto& scheme : to_take)
    if (auto made = make_default_handler(file, scheme); !made) return made;
  return {};
}

}  // namespace zd
