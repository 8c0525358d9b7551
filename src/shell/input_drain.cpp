#include "shell/input_drain.h"

#include <gtk/gtk.h>

#include <deque>

namespace quiltpad {
namespace {

constexpr std::uint32_t kUnicodeKeyvalBase = 0x1000000;  // GDK's key values for code points
// Held events go on after this long even without their marker: a page that
// stopped answering must not take the mouse with it. Keys on a document of
// several megabytes can take seconds each, so the wait is generous.
constexpr guint kHoldLimitSeconds = 60;
// Input held for a page that is still starting goes on after this long even
// if the page never says it is ready: a page whose start failed must not keep
// the keyboard. Opening a document of several megabytes takes seconds.
constexpr guint kStartLimitSeconds = 60;

struct Marker {
  std::uint32_t number;
  std::uint64_t keys_before;  // keys handed to the view before this marker
};

struct InputOrder {
  bool keeping = false;  // the page has asked to keep the order
  std::uint64_t keys_sent = 0;
  std::uint64_t keys_arrived = 0;  // keys known to have reached the page
  std::uint32_t next_marker = 0;
  std::deque<Marker> in_flight;
  std::deque<GdkEvent*> held;
  bool passing = false;  // an event this code hands to the view itself
  guint hold_timer = 0;
  bool starting = true;  // the first page has not yet said it takes input
  guint start_timer = 0;
};

InputOrder& order() {
  static InputOrder state;
  return state;
}

bool reached(std::uint32_t seen, std::uint32_t wanted) {
  return (seen + kDrainMarkerCount - wanted) % kDrainMarkerCount < kDrainMarkerCount / 2;
}

void pass(GtkWidget* widget, GdkEvent* event) {
  InputOrder& s = order();
  s.passing = true;
  gtk_widget_event(widget, event);
  s.passing = false;
}

void send_marker_key(GtkWidget* widget, GdkWindow* window, GdkDevice* keyboard, GdkEventType type,
                     std::uint32_t keyval) {
  GdkEvent* event = gdk_event_new(type);
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = static_cast<guint>(GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK);
  event->key.keyval = keyval;
  event->key.length = 0;
  event->key.string = g_strdup("");
  event->key.hardware_keycode = 0;
  event->key.group = 0;
  if (keyboard != nullptr) gdk_event_set_device(event, keyboard);
  // Straight to the view: the window's own key handling (accelerators,
  // focus moves) has nothing to do with the marker.
  pass(widget, event);
  gdk_event_free(event);
}

bool is_key(const GdkEvent* event) { return event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE; }

// What a user means as input: keys and buttons. Moving and scrolling only look.
bool is_deliberate(const GdkEvent* event) {
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      return true;
    default:
      return false;
  }
}

void stop_hold_timer() {
  InputOrder& s = order();
  if (s.hold_timer != 0) g_source_remove(s.hold_timer);
  s.hold_timer = 0;
}

void release_held(GtkWidget* widget, bool all);

// Makes sure a marker behind every key sent so far is on its way; false when
// there is no key queue to wait for.
bool marker_behind_keys(GtkWidget* widget) {
  InputOrder& s = order();
  if (!s.in_flight.empty() && s.in_flight.back().keys_before >= s.keys_sent) return true;
  return queue_drain_marker(WEBKIT_WEB_VIEW(widget)).has_value();
}

void start_hold_timer(GtkWidget* widget) {
  InputOrder& s = order();
  if (s.hold_timer != 0) return;
  s.hold_timer = g_timeout_add_seconds(
      kHoldLimitSeconds,
      +[](gpointer data) -> gboolean {
        order().hold_timer = 0;
        g_warning("input held for %u s without its marker reaching the page: released", kHoldLimitSeconds);
        release_held(GTK_WIDGET(data), true);
        return G_SOURCE_REMOVE;
      },
      widget);
}

// Hands held events to the view in order. A mouse event that follows keys
// still on their way waits again for a marker behind them, unless `all`.
void release_held(GtkWidget* widget, bool all) {
  InputOrder& s = order();
  stop_hold_timer();
  while (!s.held.empty()) {
    GdkEvent* event = s.held.front();
    if (!all && !is_key(event) && s.keys_arrived < s.keys_sent && marker_behind_keys(widget)) {
      start_hold_timer(widget);
      return;
    }
    s.held.pop_front();
    if (is_key(event)) ++s.keys_sent;
    pass(widget, event);
    gdk_event_free(event);
  }
}

void stop_start_timer() {
  InputOrder& s = order();
  if (s.start_timer != 0) g_source_remove(s.start_timer);
  s.start_timer = 0;
}

// The start is over: what was held goes on, keys first where a mouse event
// would otherwise overtake them.
void end_start(GtkWidget* widget) {
  InputOrder& s = order();
  if (!s.starting) return;
  s.starting = false;
  stop_start_timer();
  release_held(widget, !s.keeping);
}

void start_start_timer(GtkWidget* widget) {
  InputOrder& s = order();
  if (s.start_timer != 0) return;
  s.start_timer = g_timeout_add_seconds(
      kStartLimitSeconds,
      +[](gpointer data) -> gboolean {
        order().start_timer = 0;
        g_warning("input held for %u s while the page started: released", kStartLimitSeconds);
        end_start(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      widget);
}

void forget_page(GtkWidget* widget) {
  InputOrder& s = order();
  // The first page's own load begins while it starts: that is no page going away.
  if (s.starting) return;
  s.keeping = false;
  s.in_flight.clear();
  s.keys_arrived = s.keys_sent;
  release_held(widget, true);
}

gboolean input_event_cb(GtkWidget* widget, GdkEvent* event, gpointer) {
  InputOrder& s = order();
  if (s.passing) return FALSE;
  if (!s.held.empty() || (s.starting && is_deliberate(event))) {
    s.held.push_back(gdk_event_copy(event));
    if (s.starting) start_start_timer(widget);
    return TRUE;
  }
  if (is_key(event)) {
    ++s.keys_sent;
    return FALSE;
  }
  if (!s.keeping || s.keys_arrived >= s.keys_sent) return FALSE;
  // Keys typed before this mouse event may still be on their way.
  if (!marker_behind_keys(widget)) return FALSE;
  s.held.push_back(gdk_event_copy(event));
  start_hold_timer(widget);
  return TRUE;
}

}  // namespace

void install_input_order(WebKitWebView* view) {
  for (const char* signal : {"key-press-event", "key-release-event", "button-press-event",
                             "button-release-event", "motion-notify-event", "scroll-event"}) {
    g_signal_connect(view, signal, G_CALLBACK(input_event_cb), nullptr);
  }
  // A page that goes away (a reload, or its web process ended) takes no
  // marker any more: what was held goes on as it is (it must not wait for a
  // marker that never comes), and a new page has to ask again.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent load, gpointer) {
                     if (load == WEBKIT_LOAD_STARTED) forget_page(GTK_WIDGET(v));
                   }),
                   nullptr);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer) {
                     end_start(GTK_WIDGET(v));
                     forget_page(GTK_WIDGET(v));
                   }),
                   nullptr);
}

std::optional<std::uint32_t> queue_drain_marker(WebKitWebView* view) {
  if (view == nullptr) return std::nullopt;
  GtkWidget* widget = GTK_WIDGET(view);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr || gtk_widget_get_realized(widget) == FALSE) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkDevice* keyboard = seat != nullptr ? gdk_seat_get_keyboard(seat) : nullptr;

  InputOrder& s = order();
  const std::uint32_t number = s.next_marker;
  s.next_marker = (s.next_marker + 1) % kDrainMarkerCount;
  s.in_flight.push_back(Marker{number, s.keys_sent});
  const std::uint32_t keyval = kUnicodeKeyvalBase + kDrainMarkerFirst + number;
  send_marker_key(widget, window, keyboard, GDK_KEY_PRESS, keyval);
  send_marker_key(widget, window, keyboard, GDK_KEY_RELEASE, keyval);
  return number;
}

void marker_reached(WebKitWebView* view, std::uint32_t number) {
  InputOrder& s = order();
  while (!s.in_flight.empty() && reached(number, s.in_flight.front().number)) {
    if (s.in_flight.front().keys_before > s.keys_arrived) s.keys_arrived = s.in_flight.front().keys_before;
    s.in_flight.pop_front();
  }
  // Input held for the starting page waits for the page, not for markers.
  if (view != nullptr && !s.held.empty() && !s.starting) release_held(GTK_WIDGET(view), false);
}

void keep_input_order(WebKitWebView*) { order().keeping = true; }

void page_takes_input(WebKitWebView* view) {
  if (view != nullptr) end_start(GTK_WIDGET(view));
}

}  // namespace quiltpad
