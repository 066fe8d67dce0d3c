// The desktop notification service (org.freedesktop.Notifications on the session bus), through GIO.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <string>

#include "gtk/glib_ptr.h"

namespace zd {

// The session bus, or null when there is none.
GObjectPtr<GDBusConnection> session_bus();

// True when a notification server owns the well-known name or the bus can start one.
bool desktop_notifications_reachable(GDBusConnection* bus);

// Shows one notification; the bus's error text when the server cannot be reached or refuses it. The body is
// plain text: escaped for a server that reads markup in it (or cannot say whether it does).
std::expected<void, std::string> send_desktop_notification(GDBusConnection* bus, const std::string& app_name,
                                                           const std::string& title, const std::string& body);

}  // namespace zd
