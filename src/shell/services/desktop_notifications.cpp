/*
 * Checks whether the freedesktop notification service can be reached on a session bus, and sends
 * one notification to it. Both use synchronous D-Bus calls that wait at most kTimeoutMs. Replies
 * and errors are held in unique_ptrs with deleters, so every return path releases them.
 * Reachability first asks the bus whether the name has an owner, then whether the bus could start
 * it on demand.
 */
#include "desktop_notifications.h"

#include "gobject_ptr.h"

namespace zd {

namespace {
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Each call blocks its thread for up to five seconds, so a reachability check that falls through
// to the second query may wait ten.
constexpr int kTimeoutMs = 5000;

struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct ErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Calls a method of the bus itself that answers one value.
VariantPtr ask_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* reply_type) {
  GError* error = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
      G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error));
  // The error is taken over whether or not a reply came back, so ask_bus reports any failure only
  // as a null reply and drops the error text.
  ErrorPtr owned(error);
  return reply;
}
}  // namespace

bool desktop_notifications_reachable(GDBusConnection* bus) {
  if (!bus) return false;
  if (auto owned = ask_bus(bus, "NameHasOwner", g_variant_new("(s)", kName), "(b)")) {
    gboolean has_owner = FALSE;
    g_variant_get(owned.get(), "(b)", &has_owner);
    if (has_owner) return true;
  }
  // A name that is not owned now but is listed as activatable still counts as reachable, because
  // the bus can start that service when Notify is called.
  auto activatable = ask_bus(bus, "ListActivatableNames", nullptr, "(as)");
  if (!activatable) return false;
  VariantPtr names(g_variant_get_child_value(activatable.get(), 0));
  gsize count = 0;
  // The returned array points into the variant's own strings, so only the array itself is freed,
  // and `names` must outlive the loop.
  const gchar** list = g_variant_get_strv(names.get(), &count);
  bool found = false;
  for (gsize i = 0; i < count && !found; ++i) found = g_strcmp0(list[i], kName) == 0;
  g_free(list);
  return found;
}

std::expected<void, std::string> send_desktop_notification(GDBusConnection* bus, const std::string& app_name,
                                                           const std::string& title,
                                                           const std::string& body) {
  if (!bus) return std::unexpected(std::string("no session bus for desktop notifications"));
  // Actions and hints stay empty; passing the builders to g_variant_new closes them as the "as"
  // and "a{sv}" arguments.
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  GError* error = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus, kName, kPath, kName, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title.c_str(), body.c_str(), &actions,
                    &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error));
  ErrorPtr owned(error);
  if (!reply) {
    // Removes the remote D-Bus error name from the message, so the rejection carries only its
    // readable text.
    if (error) g_dbus_error_strip_remote_error(error);
    return std::unexpected(std::string(error ? error->message : "the notification was not shown"));
  }
  return {};
}

}  // namespace zd
