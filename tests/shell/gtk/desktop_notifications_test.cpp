// Desktop notifications against a private session bus with a notification server of the test's own.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "gtk/desktop_notifications.h"
#include "gtk/glib_ptr.h"

namespace zd {
namespace {

// Interface the test server registers. The handler reads only children 0, 3 and 4 of Notify's
// eight inputs, as the app name, title and body, and answers GetCapabilities from the fixture's
// own list.
constexpr const char* kInterface = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/>
      <arg direction="out" type="u"/>
    </method>
    <method name="GetCapabilities">
      <arg direction="out" type="as"/>
    </method>
  </interface>
</node>)xml";

// One Notify call as the server received it, so assertions compare exactly what crossed the bus.
struct Shown {
  std::string app, title, body;
};

// A private bus, one client connection and, once `serve` is called, a notification server on it that
// records what it is asked to show (or refuses everything).
class NotificationBus : public ::testing::Test {
 protected:
  // The service directory must be added before g_test_dbus_up, because the bus takes its service
  // directories when it starts; activatable_ is read only here.
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    if (activatable_) {
      // A bus that can start a notification server on demand counts as reachable before anyone owns it.
      service_dir_ = g_dir_make_tmp("zd-dbus-XXXXXX", nullptr);
      // The file's Name makes the bus list the name as activatable. An Exec of /bin/false means a
      // real start attempt would exit at once, so only the listing matters.
      std::string file = std::string(service_dir_) + "/org.freedesktop.Notifications.service";
      g_file_set_contents(file.c_str(),
                          "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/false\n", -1,
                          nullptr);
      g_test_dbus_add_service_dir(bus_, service_dir_);
    }
    g_test_dbus_up(bus_);
    // A fatal failure here stops the test before its body runs, so every test may use client_
    // unchecked.
    client_ = connect();
    ASSERT_TRUE(client_);
  }
  // The object is unregistered while server_ still holds the registration, and connections close
  // before the bus goes down. The service file is unlinked first because g_rmdir removes only an
  // empty directory.
  void TearDown() override {
    if (registration_) g_dbus_connection_unregister_object(server_.get(), registration_);
    client_.reset();
    server_.reset();
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
    if (service_dir_) {
      std::string file = std::string(service_dir_) + "/org.freedesktop.Notifications.service";
      g_unlink(file.c_str());
      g_rmdir(service_dir_);
      g_free(service_dir_);
    }
  }

  // Each call opens a new connection to the private bus. MESSAGE_BUS_CONNECTION gives it a unique
  // name so it can own names; the error is dropped and failure yields null, which callers assert
  // on.
  GObjectPtr<GDBusConnection> connect() {
    return GObjectPtr<GDBusConnection>(g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
  }

  // The object is registered before the name is requested, so calls sent once the name is owned
  // find a handler. Handlers are dispatched by this thread's default main context, so a client
  // call that waits for an answer must go through served.
  void serve(bool refuse = false) {
    refuse_ = refuse;
    server_ = connect();
    ASSERT_TRUE(server_);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    // A captureless lambda converts to the plain function pointer the vtable needs. Being static,
    // it outlives the registration; per-test state comes in through the user data, which is this.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<NotificationBus*>(data);
          // Answered whatever refuse_ says. With capabilities_ unset it returns UnknownMethod,
          // acting as a server that cannot say what it supports.
          if (g_strcmp0(method, "GetCapabilities") == 0) {
            if (!self->capabilities_) {
              g_dbus_method_invocation_return_dbus_error(
                  invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
              return;
            }
            GVariantBuilder list;
            g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
            for (const auto& c : *self->capabilities_) g_variant_builder_add(&list, "s", c.c_str());
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
            return;
          }
          // The error's message text is what AServersRefusalIsTheError expects as the send error.
          if (self->refuse_) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.example.Refused",
                                                       "notifications are off");
            return;
          }
          // "&s" borrows strings from params; they are copied into std::string by push_back before
          // the handler returns.
          const gchar *app = nullptr, *title = nullptr, *body = nullptr;
          g_variant_get_child(params, 0, "&s", &app);
          g_variant_get_child(params, 3, "&s", &title);
          g_variant_get_child(params, 4, "&s", &body);
          self->shown_.push_back({app, title, body});
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
        },
        nullptr,
        nullptr,
        {}};
    // No free function is given, so the registration does not own this, and TearDown must
    // unregister while the fixture is alive.
    registration_ = g_dbus_connection_register_object(server_.get(), "/org/freedesktop/Notifications",
                                                      info->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    ASSERT_NE(registration_, 0u);
    // A synchronous call needs no main loop because the bus daemon, not this process, answers
    // RequestName; the timeout is 5000 ms.
    GVariant* reply = g_dbus_connection_call_sync(
        server_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    ASSERT_TRUE(reply);
    g_variant_unref(reply);
  }

  // Runs `call` on another thread while this one serves the bus.
  template <class F>
  auto served(F call) {
    // The call runs on a new thread while this one dispatches the server's handlers. Each
    // iteration does not block, so the 5 ms wait_for paces the loop until the future is ready.
    auto result = std::async(std::launch::async, call);
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
      g_main_context_iteration(nullptr, FALSE);
    return result.get();
  }

  bool activatable_ = false;
  gchar* service_dir_ = nullptr;
  GTestDBus* bus_ = nullptr;
  GObjectPtr<GDBusConnection> client_, server_;
  guint registration_ = 0;
  bool refuse_ = false;
  std::optional<std::vector<std::string>> capabilities_;  // none: the server does not answer the question
  std::vector<Shown> shown_;
};

// No one owns the name and the bus cannot start a server. The test expects the error to name the
// service, and a null connection to give false and a failed send.
TEST_F(NotificationBus, UnreachableWithoutAServer) {
  EXPECT_FALSE(desktop_notifications_reachable(client_.get()));
  EXPECT_FALSE(desktop_notifications_reachable(nullptr));
  auto sent = send_desktop_notification(client_.get(), "App", "Title", "Body");
  ASSERT_FALSE(sent);
  EXPECT_NE(sent.error().find("org.freedesktop.Notifications"), std::string::npos) << sent.error();
  EXPECT_FALSE(send_desktop_notification(nullptr, "App", "Title", "Body"));
}

// Both calls wait for answers from the server in this process, so each goes through served.
TEST_F(NotificationBus, ReachableAndShownOnceAServerOwnsTheName) {
  serve();
  EXPECT_TRUE(served([&] { return desktop_notifications_reachable(client_.get()); }));
  auto sent = served(
      [&] { return send_desktop_notification(client_.get(), "ZudoduRe Dashboard", "New message", "hi ✓"); });
  ASSERT_TRUE(sent) << sent.error();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].app, "ZudoduRe Dashboard");
  EXPECT_EQ(shown_[0].title, "New message");
  // Multi-byte UTF-8 in the body must arrive unchanged.
  EXPECT_EQ(shown_[0].body, "hi ✓");
}

// A channel message is the agent's text: a server that reads markup must show it as written.
TEST_F(NotificationBus, TheBodyIsShownAsWrittenNeverReadAsMarkup) {
  // The escaped form replaces <, >, &, " and ' with entities.
  serve();
  const std::string body = R"(<b>urgent</b> <a href="https://x.example">click</a> & <img src="/etc/x"/> 'q')";
  const std::string escaped =
      "&lt;b&gt;urgent&lt;/b&gt; &lt;a href=&quot;https://x.example&quot;&gt;click&lt;/a&gt; &amp; "
      "&lt;img src=&quot;/etc/x&quot;/&gt; &apos;q&apos;";
  // The body is escaped when the server lists body-markup or cannot answer GetCapabilities, and is
  // left as written otherwise.
  struct Case {
    const char* server;
    std::optional<std::vector<std::string>> capabilities;
    std::string shown;
  } cases[] = {
      {"reads markup", std::vector<std::string>{"body", "body-markup", "actions"}, escaped},
      {"cannot say", std::nullopt, escaped},
      {"shows plain text", std::vector<std::string>{"body", "actions"}, body},
  };
  for (const auto& c : cases) {
    // The same server changes its capabilities between cases, and the test expects each send to
    // follow the current list.
    capabilities_ = c.capabilities;
    // Cleared so that a size of 1 counts only this case's notification.
    shown_.clear();
    auto sent = served([&] { return send_desktop_notification(client_.get(), "App", "<i>Title</i>", body); });
    ASSERT_TRUE(sent) << c.server << ": " << sent.error();
    ASSERT_EQ(shown_.size(), 1u) << c.server;
    EXPECT_EQ(shown_[0].body, c.shown) << c.server;
    EXPECT_EQ(shown_[0].title, "<i>Title</i>") << "the title is plain text to every server";
  }
}

// Sets the flag before the base SetUp, so the service directory exists when the bus starts.
class ActivatableNotificationBus : public NotificationBus {
 protected:
  void SetUp() override {
    activatable_ = true;
    NotificationBus::SetUp();
  }
};

// No server is served, so nothing answers; being listed as activatable must be enough.
TEST_F(ActivatableNotificationBus, ReachableWhenTheBusCanStartAServer) {
  EXPECT_TRUE(desktop_notifications_reachable(client_.get()));
}

// An empty body is still sent. The handler returns before recording, so nothing is shown, and the
// server's message becomes the error text exactly.
TEST_F(NotificationBus, AServersRefusalIsTheError) {
  serve(/*refuse=*/true);
  auto sent = served([&] { return send_desktop_notification(client_.get(), "App", "Title", ""); });
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "notifications are off");
  EXPECT_TRUE(shown_.empty());
}

}  // namespace
}  // namespace zd
