#include "gtk/desktop_entry.h"

#include <gio/gdesktopappinfo.h>

#include <system_error>

#include "gtk/glib_ptr.h"
#include "whole_file.h"

namespace zd {

namespace {

namespace fs = std::filesystem;

// Writes `contents` unless the file already holds exactly that; creates the folder.
std::expected<void, std::string> write_if_changed(const fs::path& file, std::string_view contents) {
  if (auto current = read_whole_file(file); current && *current == contents) return {};
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  return write_whole_file(file, contents);
}

// Makes the entry the default handler of x-scheme-handler/<scheme> unless it already is.
std::expected<void, std::string> make_default_handler(const fs::path& entry_file, const std::string& id,
                                                      const std::string& scheme) {
  GObjectPtr<GAppInfo> current(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  if (current && g_strcmp0(g_app_info_get_id(current.get()), id.c_str()) == 0) return {};
  GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(entry_file.c_str()));
  if (!info) return std::unexpected("the desktop entry " + entry_file.string() + " does not load");
  GError* error = nullptr;
  const std::string type = "x-scheme-handler/" + scheme;
  g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type.c_str(), &error);
  GErrorPtr owned(error);
  if (error) return std::unexpected(std::string(error->message));
  return {};
}

}  // namespace

std::string desktop_exec_line(const fs::path& executable) {
  // Inside double quotes, `"`, `` ` ``, `$` and `\` are escaped with a backslash; "%" is doubled
  // everywhere, as field codes start with it.
  std::string quoted = "\"";
  for (char c : executable.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\" %u";
}

std::string desktop_entry_text(const DesktopEntry& entry) {
  GKeyFilePtr file(g_key_file_new());
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, entry.name.c_str());
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_COMMENT, entry.comment.c_str());
  // Values of type string escape a backslash once more, as the format asks, before the Exec quoting.
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC,
                        desktop_exec_line(entry.executable).c_str());
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_ICON, entry.icon.c_str());
  g_key_file_set_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  g_key_file_set_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_STARTUP_NOTIFY, TRUE);
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_CATEGORIES, "Development;");
  std::string types;
  for (const auto& scheme : entry.schemes) types += "x-scheme-handler/" + scheme + ";";
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, types.c_str());
  GCharPtr text(g_key_file_to_data(file.get(), nullptr, nullptr));
  return text ? text.get() : "";
}

std::expected<void, std::string> register_desktop_entry(const DesktopEntry& entry,
                                                        std::span<const unsigned char> icon_png,
                                                        const fs::path& data_home) {
  if (!icon_png.empty()) {
    auto written = write_if_changed(
        entry.icon, std::string_view(reinterpret_cast<const char*>(icon_png.data()), icon_png.size()));
    if (!written) return written;
  }
  const fs::path file = data_home / "applications" / entry.id;
  if (auto written = write_if_changed(file, desktop_entry_text(entry)); !written) return written;
  for (const auto& scheme : entry.schemes)
    if (auto made = make_default_handler(file, entry.id, scheme); !made) return made;
  return {};
}

}  // namespace zd
