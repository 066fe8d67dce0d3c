#include "gtk/desktop_notifications.h"

namespace zd {

namespace {
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kTimeoutMs = 5000;

// Calls a method of the bus itself that answers one value.
GVariantPtr ask_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* reply_type) {
  GError* error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
      G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error));
  GErrorPtr owned(error);
  return reply;
}

// Whether the server reads markup in a body (the "body-markup" capability). A server that cannot say is
// taken to read it: escaped text at worst shows its entities, markup is never taken from the text.
bool reads_body_markup(GDBusConnection* bus) {
  GError* error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(bus, kName, kPath, kName, "GetCapabilities", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs,
                                                nullptr, &error));
  GErrorPtr owned(error);
  if (!reply) return true;
  GVariantPtr capabilities(g_variant_get_child_value(reply.get(), 0));
  gsize count = 0;
  BorrowedStrvPtr list(g_variant_get_strv(capabilities.get(), &count));
  for (gsize i = 0; i < count; ++i)
    if (g_strcmp0(list.get()[i], "body-markup") == 0) return true;
  return false;
}
}  // namespace

GObjectPtr<GDBusConnection> session_bus() {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  GErrorPtr owned(error);
  return bus;
}

bool desktop_notifications_reachable(GDBusConnection* bus) {
  if (!bus) return false;
  if (auto owned = ask_bus(bus, "NameHasOwner", g_variant_new("(s)", kName), "(b)")) {
    gboolean has_owner = FALSE;
    g_variant_get(owned.get(), "(b)", &has_owner);
    if (has_owner) return true;
  }
  auto activatable = ask_bus(bus, "ListActivatableNames", nullptr, "(as)");
  if (!activatable) return false;
  GVariantPtr names(g_variant_get_child_value(activatable.get(), 0));
  gsize count = 0;
  BorrowedStrvPtr list(g_variant_get_strv(names.get(), &count));
  for (gsize i = 0; i < count; ++i)
    if (g_strcmp0(list.get()[i], kName) == 0) return true;
  return false;
}

std::expected<void, std::string> send_desktop_notification(GDBusConnection* bus, const std::string& app_name,
                                                           const std::string& title,
                                                           const std::string& body) {
  if (!bus) return std::unexpected(std::string("no session bus for desktop notifications"));
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // The body is text from outside (a channel message an agent wrote): it is shown, never read as markup.
  GCharPtr escaped(reads_body_markup(bus) ? g_markup_escape_text(body.c_str(), -1) : nullptr);
  const char* shown = escaped ? escaped.get() : body.c_str();
  GError* error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, kName, kPath, kName, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title.c_str(), shown, &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error));
  GErrorPtr owned(error);
  if (!reply) {
    if (error) g_dbus_error_strip_remote_error(error);
    return std::unexpected(std::string(error ? error->message : "the notification was not shown"));
  }
  return {};
}

}  // namespace zd
