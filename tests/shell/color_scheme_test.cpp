// The dark-theme preference follows a fake settings portal on the test's
// private session bus. Run under tests/run-with-session (display + bus).
#include "shell/color_scheme.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace {

// Name, object path and interface under which the fake is reached; emit_change sends its signal
// from the same path and interface that on_call is registered for.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

// The settings interface as current portals describe it, and as old ones did
// (no "ReadOne").
constexpr const char* kCurrentXml = R"(<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>)";
constexpr const char* kOldXml = R"(<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>)";

// Runs the default main context on the calling thread until `done` holds or the limit passes, so
// portal calls, signals and GTK callbacks are served while a test waits. The condition is tried
// before the clock, so one that already holds returns true without dispatching anything.
bool spin_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // The iteration must not block, or a quiet loop could wait past the limit. The 1 ms sleep
    // happens only when nothing was ready, which keeps the wait from using a full core.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// The condition never holds, so the loop is served for the whole time. This is for checks that
// something does not happen, where there is no event to wait for.
void spin_for(std::chrono::milliseconds time) {
  spin_until([] { return false; }, time);
}

bool prefers_dark() {
  // g_object_get writes a gboolean, which is an int, through this pointer; a C++ bool would be too
  // small to receive it.
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}

void set_prefers_dark(bool dark) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

// A settings portal on its own bus connection, served by the test's main loop.
class FakePortal {
 public:
  // `scheme` empty: the portal knows no colour-scheme setting.
  FakePortal(const char* xml, std::optional<guint32> scheme) : scheme_(scheme) {
    GError* error = nullptr;
    // A connection of its own, not the shared one from g_bus_get_sync, makes the portal a separate
    // peer on the bus that can be closed without closing the shared connection.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    EXPECT_NE(address, nullptr) << (error ? error->message : "");
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    EXPECT_NE(connection_, nullptr) << (error ? error->message : "");
    node_ = g_dbus_node_info_new_for_xml(xml, &error);
    EXPECT_NE(node_, nullptr) << (error ? error->message : "");
    // The two null entries are the property handlers; neither XML description declares a property.
    static const GDBusInterfaceVTable vtable = {&FakePortal::on_call, nullptr, nullptr, {}};
    // `this` goes along as user data, so the object must stay at one address until it is
    // unregistered, which the deleted copy operations help to keep. Registering comes before the
    // name is requested, so a caller that finds the name also finds the object behind it.
    registration_ = g_dbus_connection_register_object(connection_, kPortalPath, node_->interfaces[0], &vtable,
                                                      this, nullptr, &error);
    EXPECT_NE(registration_, 0u) << (error ? error->message : "");
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kPortalName, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    EXPECT_NE(reply, nullptr) << (error ? error->message : "");
    guint32 answer = 0;
    if (reply != nullptr) g_variant_get(reply, "(u)", &answer);
    // 1 is the bus's code for having become the primary owner. Since queueing is off, a name held
    // by another connection gives 3 instead of a place in the queue.
    EXPECT_EQ(answer, 1u) << "the portal name is already taken";
    if (reply != nullptr) g_variant_unref(reply);
    if (error != nullptr) g_error_free(error);
  }

  // The name is released with a blocking call while the connection is still open, so it is free by
  // the time the next FakePortal asks for it; the constructor expects to become owner at once.
  ~FakePortal() {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", kPortalName), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(node_);
  }

  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  // Takes over a floating `value`, so callers pass a freshly made variant and do not unref it. The
  // flush only gets the signal out of this connection; the follower sees it once the test spins
  // the main loop.
  void emit_change(const char* name_space, const char* key, GVariant* value) {
    g_dbus_connection_emit_signal(connection_, nullptr, kPortalPath, kSettings, "SettingChanged",
                                  g_variant_new("(ssv)", name_space, key, value), nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

  // Counts each call that reaches on_call, including those answered with an error. A test may read
  // both fields without a lock because on_call runs from the main loop the test itself spins.
  int calls = 0;
  std::string last_method;

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_ptr) {
    auto* self = static_cast<FakePortal*>(self_ptr);
    ++self->calls;
    self->last_method = method;
    const char* name_space = nullptr;
    const char* key = nullptr;
    // "&s" borrows the strings from `parameters`, so they are not freed here. GDBus has already
    // checked the arguments against the XML, so two strings are certain.
    g_variant_get(parameters, "(&s&s)", &name_space, &key);
    if (!self->scheme_ || std::string(name_space) != "org.freedesktop.appearance" ||
        std::string(key) != "color-scheme") {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                 "Requested setting not found");
      return;
    }
    GVariant* value = g_variant_new_uint32(*self->scheme_);
    // The old "Read" wraps the value in one more variant.
    if (std::string(method) == "Read") value = g_variant_new_variant(value);
    // The "(v)" format adds the variant that both methods declare. With scheme 1, ReadOne
    // therefore answers variant(1) and Read answers variant(variant(1)).
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  }

  std::optional<guint32> scheme_;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
};

// The dark preference belongs to the whole process, so each test that runs starts from light and
// ends with following stopped, leaving neither a setting nor a subscription to the next one.
class ColorSchemeTest : public testing::Test {
 protected:
  void SetUp() override {
    // gtk_init_check reports a missing display where gtk_init would end the process. The skip
    // returns from SetUp, so the GTK settings are not touched without a display.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr || !gtk_init_check(nullptr, nullptr)) {
      GTEST_SKIP() << "needs a display and a session bus: run under tests/run-with-session";
    }
    set_prefers_dark(false);
  }
  // This also runs after a skip and after tests that have already stopped, so stopping must be
  // harmless when nothing is being followed.
  void TearDown() override { quiltpad::stop_following_desktop_color_scheme(); }
};

TEST_F(ColorSchemeTest, StartsFromThePortalsValue) {
  struct Case {
    guint32 scheme;
    bool dark;
  };
  for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}}) {
    // Starting from the opposite value means the wait can succeed only if following really writes
    // the setting: for scheme 0 it starts dark and has to turn light.
    set_prefers_dark(!c.dark);
    FakePortal portal(kCurrentXml, c.scheme);
    quiltpad::follow_desktop_color_scheme();
    EXPECT_TRUE(spin_until([&] { return prefers_dark() == c.dark; })) << "scheme " << c.scheme;
    EXPECT_EQ(portal.last_method, "ReadOne");
    quiltpad::stop_following_desktop_color_scheme();
  }
}

TEST_F(ColorSchemeTest, FollowsLaterChangesOfTheColourSchemeOnly) {
  FakePortal portal(kCurrentXml, 2);
  quiltpad::follow_desktop_color_scheme();
  ASSERT_TRUE(spin_until([&] { return portal.calls == 1; }));
  // `calls` goes up when the request arrives, before the follower has the reply, so a little more
  // spinning lets the answer 2 take effect before the check.
  spin_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(prefers_dark());

  portal.emit_change("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
  EXPECT_TRUE(spin_until([] { return prefers_dark(); }));

  // Other keys, other namespaces and values of the wrong type leave it alone.
  portal.emit_change("org.freedesktop.appearance", "contrast", g_variant_new_uint32(0));
  portal.emit_change("org.gnome.desktop.interface", "color-scheme", g_variant_new_uint32(0));
  portal.emit_change("org.freedesktop.appearance", "color-scheme", g_variant_new_string("light"));
  // The setting is dark by now and the three signals carry 0 or "light", so one wrongly applied
  // would show as a turn to light.
  spin_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(prefers_dark());

  // A valid change afterwards proves that the ignored signals did not end the subscription.
  portal.emit_change("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(0));
  EXPECT_TRUE(spin_until([] { return !prefers_dark(); }));
}

TEST_F(ColorSchemeTest, AnOldPortalIsAskedWithRead) {
  FakePortal portal(kOldXml, 1);
  quiltpad::follow_desktop_color_scheme();
  // Turning dark also shows that the double variant of the old Read was unwrapped down to the
  // number 1.
  EXPECT_TRUE(spin_until([] { return prefers_dark(); }));
  EXPECT_EQ(portal.calls, 1);  // ReadOne is refused by the bus library, not by the portal
  EXPECT_EQ(portal.last_method, "Read");
}

TEST_F(ColorSchemeTest, WithoutPortalOrSettingItStaysLightAndSilent) {
  // Standard error is captured over both halves: no portal on the bus at all, then a portal that
  // answers NotFound.
  testing::internal::CaptureStderr();
  quiltpad::follow_desktop_color_scheme();
  spin_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(prefers_dark());
  // Ends the first attempt, so that the next follow call starts afresh and asks the portal created
  // below.
  quiltpad::stop_following_desktop_color_scheme();
  {
    FakePortal portal(kCurrentXml, std::nullopt);
    quiltpad::follow_desktop_color_scheme();
    ASSERT_TRUE(spin_until([&] { return portal.calls == 1; }));
    spin_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(prefers_dark());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ColorSchemeTest, StopsFollowingWhenStopped) {
  FakePortal portal(kCurrentXml, 2);
  quiltpad::follow_desktop_color_scheme();
  ASSERT_TRUE(spin_until([&] { return portal.calls == 1; }));
  // The reply to the first request may still be under way here. It carries 2, which means light,
  // so only the signal sent next could turn the setting dark.
  quiltpad::stop_following_desktop_color_scheme();
  portal.emit_change("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
  spin_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(prefers_dark());
}

// Answers "(prefers-color-scheme: dark)" as the page in the view sees it.
std::optional<bool> page_prefers_dark(WebKitWebView* view) {
  // Stays empty when the script fails, so "no answer" does not pass for light: callers compare
  // with optional(false), not with a plain false.
  std::optional<bool> answer;
  bool done = false;
  // A lambda passed as a C callback cannot capture, so the result and the finished flag travel
  // through these pointers.
  struct Call {
    std::optional<bool>* answer;
    bool* done;
  } call{&answer, &done};
  webkit_web_view_evaluate_javascript(
      view, "matchMedia('(prefers-color-scheme: dark)').matches", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* c = static_cast<Call*>(data);
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value != nullptr) {
          *c->answer = jsc_value_to_boolean(value) != FALSE;
          g_object_unref(value);
        }
        *c->done = true;
      },
      &call);
  spin_until([&] { return done; });
  return answer;
}

TEST_F(ColorSchemeTest, TheWebViewsPrefersColorSchemeFollowsTheDesktop) {
  FakePortal portal(kCurrentXml, 2);
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  bool loaded = false;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(view, "<p>page</p>", nullptr);
  // The script must run in the finished page, so the load is awaited before the first query.
  ASSERT_TRUE(spin_until([&] { return loaded; }));

  quiltpad::follow_desktop_color_scheme();
  ASSERT_TRUE(spin_until([&] { return portal.calls == 1; }));
  EXPECT_EQ(page_prefers_dark(view), std::optional<bool>(false));

  portal.emit_change("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
  // Each try of this condition is a full script round trip that spins the main loop itself, so the
  // signal and the page's update are also served inside it.
  EXPECT_TRUE(spin_until([&] { return page_prefers_dark(view) == std::optional<bool>(true); }));
  portal.emit_change("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(0));
  EXPECT_TRUE(spin_until([&] { return page_prefers_dark(view) == std::optional<bool>(false); }));

  webkit_web_view_terminate_web_process(view);
  gtk_widget_destroy(window);
  g_object_unref(context);
}

}  // namespace
