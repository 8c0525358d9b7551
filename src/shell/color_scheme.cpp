// Follows the settings portal's "org.freedesktop.appearance" "color-scheme"
// value: 1 means the desktop prefers dark, 0 (no preference) and 2 (prefer
// light) mean light. Everything is asynchronous, so a slow or missing portal
// never holds up start-up, and every failure is silent.
#include "shell/color_scheme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>

namespace quiltpad {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr guint32 kPreferDark = 1;

struct Follower {
  GCancellable* cancellable = nullptr;  // cancelled when following stops
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
};

Follower follower;

// Applies a portal value. "ReadOne" and the change signal carry the number in
// one variant, the older "Read" in two; anything but a number is ignored.
void apply_color_scheme(GVariant* value) {
  g_autoptr(GVariant) inner = g_variant_ref(value);
  while (g_variant_classify(inner) == G_VARIANT_CLASS_VARIANT) {
    GVariant* child = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = child;
  }
  if (g_variant_classify(inner) == G_VARIANT_CLASS_UINT32) {
    const gboolean dark = g_variant_get_uint32(inner) == kPreferDark ? TRUE : FALSE;
    if (GtkSettings* settings = gtk_settings_get_default()) {
      g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
    }
  }
}

void setting_changed_cb(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* name_space = nullptr;
  const char* key = nullptr;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  if (std::strcmp(name_space, kAppearance) == 0 && std::strcmp(key, kColorScheme) == 0) {
    apply_color_scheme(value);
  }
}

// One read in flight: "ReadOne", or the older "Read" tried after it.
struct PendingRead {
  GCancellable* cancellable;
  bool is_fallback;
};

void read_color_scheme(GDBusConnection* bus, GCancellable* cancellable, bool is_fallback);

// Both reads answer "(v)". A portal too old for "ReadOne" answers it with
// UnknownMethod and is asked again with "Read".
void read_reply_cb(GObject* source, GAsyncResult* result, gpointer user_data) {
  auto* pending = static_cast<PendingRead*>(user_data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (g_cancellable_is_cancelled(pending->cancellable)) {
    // Following stopped meanwhile: a late answer changes nothing.
  } else if (reply != nullptr) {
    g_autoptr(GVariant) value = g_variant_get_child_value(reply, 0);
    apply_color_scheme(value);
  } else if (!pending->is_fallback && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
    read_color_scheme(G_DBUS_CONNECTION(source), pending->cancellable, true);
  }
  g_object_unref(pending->cancellable);
  delete pending;
}

void read_color_scheme(GDBusConnection* bus, GCancellable* cancellable, bool is_fallback) {
  auto* pending = new PendingRead{static_cast<GCancellable*>(g_object_ref(cancellable)), is_fallback};
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, is_fallback ? "Read" : "ReadOne",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable, read_reply_cb, pending);
}

void bus_cb(GObject*, GAsyncResult* result, gpointer user_data) {
  // The reference taken for this call.
  g_autoptr(GCancellable) cancellable = static_cast<GCancellable*>(user_data);
  g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, nullptr);
  if (bus == nullptr || g_cancellable_is_cancelled(cancellable)) return;
  follower.bus = static_cast<GDBusConnection*>(g_steal_pointer(&bus));
  // Subscribe before reading, so that no change between the two is lost.
  follower.subscription = g_dbus_connection_signal_subscribe(
      follower.bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearance,
      G_DBUS_SIGNAL_FLAGS_NONE, setting_changed_cb, nullptr, nullptr);
  read_color_scheme(follower.bus, cancellable, false);
}

}  // namespace

void follow_desktop_color_scheme() {
  stop_following_desktop_color_scheme();
  follower.cancellable = g_cancellable_new();
  g_bus_get(G_BUS_TYPE_SESSION, follower.cancellable, bus_cb, g_object_ref(follower.cancellable));
}

void stop_following_desktop_color_scheme() {
  if (follower.cancellable != nullptr) {
    g_cancellable_cancel(follower.cancellable);
    g_object_unref(follower.cancellable);
  }
  if (follower.subscription != 0) g_dbus_connection_signal_unsubscribe(follower.bus, follower.subscription);
  if (follower.bus != nullptr) g_object_unref(follower.bus);
  follower = Follower{};
}

}  // namespace quiltpad
