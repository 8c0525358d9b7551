#include "shell/window_state_service.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "window_state/state_file.h"
#include "window_state/tracking.h"

namespace quiltpad {
namespace {

struct TrackedWindow {
  GtkWindow* window = nullptr;  // cleared when the window is destroyed
  std::string label;
  guint pending = 0;  // timer that reads the window once a configure burst is over
};

struct Service {
  std::mutex cache_lock;  // held for every read-modify-write of `cache`
  WindowStates cache;
  // Held while a saved record is applied; event handlers only try it, so
  // the service's own moves and resizes are not recorded.
  std::atomic<bool> restoring{false};
  uint32_t flags = kAllStateFlags;
  std::optional<std::string> path;
  std::vector<std::unique_ptr<TrackedWindow>> windows;  // main thread only
  gulong close_hook = 0;
};

// Lives until the process ends; the exit save may run late in shutdown.
Service& service() {
  static auto* instance = new Service;
  return *instance;
}

int scale_of(GtkWindow* window) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window))); }

uint32_t physical_size(int logical, int scale) {
  return static_cast<uint32_t>(std::max(0, logical)) * static_cast<uint32_t>(scale);
}

int logical_size(uint32_t physical, int scale) {
  return static_cast<int>(std::min<uint32_t>(physical, INT_MAX) / static_cast<uint32_t>(scale));
}

LiveWindow read_live(GtkWindow* window) {
  const int scale = scale_of(window);
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  const GdkWindowState state = gdk_window != nullptr ? gdk_window_get_state(gdk_window) : GdkWindowState{};
  LiveWindow live;
  live.width = physical_size(width, scale);
  live.height = physical_size(height, scale);
  live.x = x * scale;
  live.y = y * scale;
  live.maximized = gtk_window_is_maximized(window) != FALSE;
  live.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  live.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  live.decorated = gtk_window_get_decorated(window) != FALSE;
  live.visible = gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
  return live;
}

bool lies_on_a_screen(GtkWindow* window, const WindowState& state) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor == nullptr) continue;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    const ScreenRect screen{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
    if (corner_on_screen(state, screen)) return true;
  }
  return false;
}

// Puts the hidden window into the recorded state.
void apply(GtkWindow* window, const WindowState& state, uint32_t flags) {
  const int scale = scale_of(window);
  if ((flags & DECORATIONS) != 0) gtk_window_set_decorated(window, state.decorated ? TRUE : FALSE);
  if ((flags & POSITION) != 0 && lies_on_a_screen(window, state)) {
    // A maximised window goes back to where it stood before maximising.
    const int32_t x = state.maximized ? state.prev_x : state.x;
    const int32_t y = state.maximized ? state.prev_y : state.y;
    gtk_window_move(window, x / scale, y / scale);
  }
  if ((flags & SIZE) != 0 && state.width > 0 && state.height > 0) {
    gtk_window_resize(window, std::max(1, logical_size(state.width, scale)),
                      std::max(1, logical_size(state.height, scale)));
  }
  if ((flags & MAXIMIZED) != 0 && state.maximized) gtk_window_maximize(window);
  if ((flags & FULLSCREEN) != 0) {
    if (state.fullscreen) {
      gtk_window_fullscreen(window);
    } else {
      gtk_window_unfullscreen(window);
    }
  }
}

// Records the moves and resizes of the last burst of configure events (below).
gboolean record_geometry(gpointer data) {
  auto* tracked = static_cast<TrackedWindow*>(data);
  tracked->pending = 0;
  Service& s = service();
  if (tracked->window == nullptr || s.restoring.exchange(true)) return G_SOURCE_REMOVE;
  const LiveWindow live = read_live(tracked->window);
  {
    std::lock_guard lock(s.cache_lock);
    WindowState& state = s.cache[tracked->label];
    if (live.width != state.width || live.height != state.height) record_resize(state, s.flags, live);
    if (live.x != state.x || live.y != state.y) record_move(state, s.flags, live);
  }
  s.restoring = false;
  return G_SOURCE_REMOVE;
}

// A window manager reports one change as a burst of configure events a few
// milliseconds apart, some with transient frame positions (maximising first
// shows the frame at -1,-1, say). The window is read once the burst is over,
// so that a recorded move goes from where the window stood to where it ends up.
constexpr guint kSettleMs = 100;

gboolean configure_cb(GtkWidget*, GdkEvent*, gpointer data) {
  auto* tracked = static_cast<TrackedWindow*>(data);
  if (service().restoring) return FALSE;  // the service's own change: dropped
  if (tracked->pending != 0) g_source_remove(tracked->pending);
  tracked->pending = g_timeout_add(kSettleMs, record_geometry, tracked);
  return FALSE;
}

// The window is about to go (or to be hidden): take a waiting reading while it can still be read.
void unmap_cb(GtkWidget*, gpointer data) {
  auto* tracked = static_cast<TrackedWindow*>(data);
  if (tracked->pending == 0) return;
  g_source_remove(tracked->pending);
  record_geometry(tracked);
}

void destroy_cb(GtkWidget*, gpointer data) {
  auto* tracked = static_cast<TrackedWindow*>(data);
  if (tracked->pending != 0) g_source_remove(tracked->pending);
  tracked->pending = 0;
  tracked->window = nullptr;
}

void update_record(TrackedWindow& tracked) {
  Service& s = service();
  const LiveWindow live = read_live(tracked.window);
  std::lock_guard lock(s.cache_lock);
  update_from_live(s.cache[tracked.label], s.flags, live);
}

// An emission hook runs before every delete-event handler, so the reading is
// taken even when a handler connected earlier holds the close back.
gboolean close_request_cb(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count == 0 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
  const gpointer instance = g_value_get_object(&values[0]);
  for (const auto& tracked : service().windows) {
    if (tracked->window != nullptr && tracked->window == instance) update_record(*tracked);
  }
  return TRUE;  // stay installed
}

}  // namespace

void start_window_state_service(const std::string& identifier, uint32_t flags) {
  Service& s = service();
  s.flags = flags;
  s.path = window_state_file_path(identifier);
  WindowStates loaded = s.path ? read_window_state_file(*s.path) : WindowStates{};
  std::lock_guard lock(s.cache_lock);
  s.cache = std::move(loaded);
}

void attach_window_state(GtkWindow* window, const std::string& label) {
  Service& s = service();
  auto tracked = std::make_unique<TrackedWindow>(TrackedWindow{window, label});
  g_signal_connect(window, "configure-event", G_CALLBACK(configure_cb), tracked.get());
  g_signal_connect(window, "unmap", G_CALLBACK(unmap_cb), tracked.get());
  g_signal_connect(window, "destroy", G_CALLBACK(destroy_cb), tracked.get());
  if (s.close_hook == 0) {
    s.close_hook = g_signal_add_emission_hook(g_signal_lookup("delete-event", GTK_TYPE_WIDGET), 0,
                                              close_request_cb, nullptr, nullptr);
  }

  s.restoring = true;
  {
    std::lock_guard lock(s.cache_lock);
    const auto saved = s.cache.find(label);
    if (saved != s.cache.end() && !is_default(saved->second)) {
      apply(window, saved->second, s.flags);
    } else {
      s.cache[label] = record_first_sight(s.flags, read_live(window));
    }
    // Shown even when the record says hidden: a hidden main window could never be reached.
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
  }
  s.restoring = false;
  s.windows.push_back(std::move(tracked));
}

void restore_window_state(GtkWindow* window, const std::string& label) {
  Service& s = service();
  s.restoring = true;
  {
    std::lock_guard lock(s.cache_lock);
    const auto saved = s.cache.find(label);
    if (saved != s.cache.end() && !is_default(saved->second)) apply(window, saved->second, s.flags);
  }
  s.restoring = false;
}

void save_window_state_now() {
  Service& s = service();
  for (const auto& tracked : s.windows) {
    if (tracked->window == nullptr) continue;
    if (tracked->pending != 0) {
      g_source_remove(tracked->pending);
      record_geometry(tracked.get());
    }
    update_record(*tracked);
  }
  if (!s.path) return;
  WindowStates snapshot;
  {
    std::lock_guard lock(s.cache_lock);
    snapshot = s.cache;
  }
  write_window_state_file(*s.path, snapshot);
}

}  // namespace quiltpad
