// The bridge table: every shell service the page can name, with its body and
// whether the page in the window `main` may call it. Program commands are the
// dispatcher's (its own table); names in neither table are unknown.
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "shell/clipboard.h"
#include "shell/dialogs.h"
#include "shell/input_drain.h"
#include "shell/launch_guard.h"
#include "shell/main_thread.h"
#include "shell/page_reply.h"
#include "shell/page_watch.h"
#include "shell/paths.h"
#include "shell/permissions.h"
#include "shell/personal_words.h"
#include "shell/printing.h"
#include "shell/service_args.h"
#include "shell/shell_state.h"
#include "shell/software_rendering.h"
#include "shell/spelling.h"
#include "shell/window_state_service.h"

namespace quiltpad {
namespace {

using Json = nlohmann::ordered_json;
using Handler = std::function<void(ShellState&, const std::string& name, const Json& args, const PageReply&)>;

// One entry of the table: the handler and whether the page may run it. The one-argument
// constructor is implicit so that a bare lambda can stand as the value in the table. An operation
// to be kept from the page therefore has to be wrapped in refused(); left bare, it is open to the
// page.
struct Service {
  // Granted unless said otherwise.
  template <typename F>
  Service(F body) : run(std::move(body)) {}  // NOLINT(google-explicit-constructor)
  Service(Handler body, Permission given) : run(std::move(body)), permission(given) {}

  // call_service sends nothing after the handler returns, so each path through a handler has to
  // resolve or reject the reply, or hand it on to something that will.
  Handler run;
  Permission permission = Permission::granted;
};

// An operation the shell has but keeps out of the page's reach.
Service refused(Handler body) { return Service(std::move(body), Permission::denied); }

Json size_json(int w, int h) { return Json{{"width", w}, {"height", h}}; }
Json position_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

// The GdkWindow exists only once the widget is realized. Before that no flag is set, so
// window.is_minimized answers false instead of failing.
GdkWindowState window_state_flags(ShellState& s) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(s.window));
  return gdk != nullptr ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

// A null monitor becomes JSON null, so callers can pass on what GDK gives them without a check.
// The geometry is in application pixels, and scaleFactor is the number of device pixels to each of
// them. A monitor without a model name gets "" so that the name is a string in either case.
Json monitor_json(GdkMonitor* monitor) {
  if (monitor == nullptr) return nullptr;
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  const char* model = gdk_monitor_get_model(monitor);
  return Json{{"name", model != nullptr ? model : ""},
              {"position", position_json(geometry.x, geometry.y)},
              {"size", size_json(geometry.width, geometry.height)},
              {"scaleFactor", gdk_monitor_get_scale_factor(monitor)}};
}

// Text argument or reject; returns false when the reply has been answered.
bool need_text(const std::string& name, const Json& args, const char* key, std::string& out,
               const PageReply& reply) {
  // An empty string counts as text and passes; a service that cannot use one checks for it itself,
  // as shell.open does. When the argument is missing, out is left as it was and the caller must
  // return without touching the reply again.
  const auto value = service_args::text(args, key);
  if (!value) {
    reply.reject(service_args::missing(name, key, "a string"));
    return false;
  }
  out = *value;
  return true;
}

// `width` and `height`, whole and positive; rejects the call otherwise.
std::optional<std::pair<int, int>> size_arg(const std::string& name, const Json& args,
                                            const PageReply& reply) {
  const auto w = service_args::number(args, "width");
  const auto h = service_args::number(args, "height");
  // Written as !(w >= 1) and not w < 1, so that a NaN, for which both comparisons are false, is
  // refused as well. The upper bound keeps the casts below within the range of int.
  if (!w || !h || !(*w >= 1) || !(*h >= 1) || *w > 100000 || *h > 100000) {
    reply.reject(service_args::missing(name, "width", "a size"));
    return std::nullopt;
  }
  // The casts drop a fraction, so 800.7 becomes 800; after the check above both results lie
  // between 1 and 100000.
  return std::pair{static_cast<int>(*w), static_cast<int>(*h)};
}

bool scheme_less(const std::string& target) {
  g_autofree gchar* scheme = g_uri_parse_scheme(target.c_str());
  return scheme == nullptr;
}

void emit_to_page(const std::string& event, const Json& payload) { emit_page_event(event, payload); }

// The table is built on the first call and kept for the life of the program. The names must
// differ, because a map keeps just one entry for equal keys. std::less<> lets service_permission
// search with a string_view without making a string first.
const std::map<std::string, Service, std::less<>>& services() {
  static const std::map<std::string, Service, std::less<>> table = {
      // ---- window: queries
      {"window.title",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) { r.resolve(std::string(gtk_window_get_title(s.window))); }},
      {"window.inner_size",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         // The size of the web view's own area, which is the room the page has; window.outer_size
         // asks the window instead.
         GtkAllocation a;
         gtk_widget_get_allocation(GTK_WIDGET(s.view), &a);
         r.resolve(size_json(a.width, a.height));
       }},
      {"window.outer_size",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         int w = 0, h = 0;
         gtk_window_get_size(s.window, &w, &h);
         r.resolve(size_json(w, h));
       }},
      {"window.inner_position",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         int x = 0, y = 0;
         gtk_window_get_position(s.window, &x, &y);
         r.resolve(position_json(x, y));
       }},
      {"window.outer_position",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         int x = 0, y = 0;
         gtk_window_get_position(s.window, &x, &y);
         r.resolve(position_json(x, y));
       }},
      {"window.scale_factor",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) { r.resolve(gtk_widget_get_scale_factor(GTK_WIDGET(s.window))); }},
      {"window.theme",
       [](ShellState&, const std::string&, const Json&, const PageReply& r) {
         gboolean dark = FALSE;
         // Judged by the setting that asks for a dark variant, not by the name of the desktop's
         // theme. The property is a gboolean, so it is read into one; a C++ bool would be too
         // small for what g_object_get writes.
         g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
         r.resolve(dark ? "dark" : "light");
       }},
      {"window.available_monitors",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(s.window));
         Json list = Json::array();
         for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
           list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
         }
         r.resolve(list);
       }},
      {"window.current_monitor",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(s.window));
         GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(s.window));
         // Until the window is realized there is no GdkWindow to look up a monitor with, and the
         // answer is null.
         r.resolve(gdk != nullptr ? monitor_json(gdk_display_get_monitor_at_window(display, gdk)) : Json(nullptr));
       }},
      {"window.primary_monitor",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         // GDK gives NULL when no monitor is marked as primary; monitor_json turns that into null.
         r.resolve(monitor_json(gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(s.window)))));
       }},
      {"window.cursor_position",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(s.window)));
         int x = 0, y = 0;
         // The position is counted from the corner of the whole screen area, not of the window.
         // The nullptr stands for the screen, which is not needed here.
         gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
         r.resolve(position_json(x, y));
       }},
      {"window.notice",
       [](ShellState&, const std::string&, const Json&, const PageReply& r) {
         const std::string notice = page_notice();
         // No notice is sent as null and not as "", so the page can tell the two cases apart by
         // type.
         r.resolve(notice.empty() ? Json(nullptr) : Json(notice));
       }},
      {"window.is_fullscreen", [](ShellState& s, const std::string&, const Json&, const PageReply& r) { r.resolve(s.fullscreen); }},
      {"window.is_maximized",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) { r.resolve(gtk_window_is_maximized(s.window) != FALSE); }},
      {"window.is_minimized",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         r.resolve((window_state_flags(s) & GDK_WINDOW_STATE_ICONIFIED) != 0);
       }},
      {"window.is_visible",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) { r.resolve(gtk_widget_get_visible(GTK_WIDGET(s.window)) != FALSE); }},
      {"window.is_focused",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) { r.resolve(gtk_window_is_active(s.window) != FALSE); }},
      {"window.is_resizable",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) { r.resolve(gtk_window_get_resizable(s.window) != FALSE); }},
      {"window.is_decorated",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) { r.resolve(gtk_window_get_decorated(s.window) != FALSE); }},
      {"window.is_closable",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) { r.resolve(gtk_window_get_deletable(s.window) != FALSE); }},
      {"window.is_maximizable", [](ShellState&, const std::string&, const Json&, const PageReply& r) { r.resolve(true); }},
      {"window.is_minimizable", [](ShellState&, const std::string&, const Json&, const PageReply& r) { r.resolve(true); }},
      {"window.get_all_windows", [](ShellState&, const std::string&, const Json&, const PageReply& r) { r.resolve(Json::array({"main"})); }},
      // ---- window: changes
      {"window.set_title",
       [](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         std::string title;
         if (!need_text(name, args, "title", title, r)) return;
         gtk_window_set_title(s.window, title.c_str());
         r.resolve(nullptr);
       }},
      {"window.set_fullscreen",
       [](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         const auto on = service_args::boolean(args, "fullscreen");
         if (!on) return r.reject(service_args::missing(name, "fullscreen", "a boolean"));
         // window.is_fullscreen answers from this field, so it is set with the request and does
         // not wait for the window manager to carry it out.
         s.fullscreen = *on;
         if (*on) {
           gtk_window_fullscreen(s.window);
         } else {
           gtk_window_unfullscreen(s.window);
         }
         r.resolve(nullptr);
       }},
      {"window.close",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         // The answer goes first: closing can take the page down, and with it the caller that
         // waits for the answer. Keep this order here and in window.destroy.
         r.resolve(nullptr);
         gtk_window_close(s.window);  // a close request, as from the title bar
       }},
      {"window.destroy",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         r.resolve(nullptr);
         // Destroying the widget sends no delete-event, so, unlike window.close, this gives a
         // handler of that event no chance to ask about unsaved work or to keep the window open.
         gtk_widget_destroy(GTK_WIDGET(s.window));
       }},
      {"window.toggle_maximize",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         // Decided here from the state GTK has now, so the page need not ask first and then act on
         // an answer that may be out of date. The page may call this although window.maximize and
         // window.unmaximize are refused to it.
         if (gtk_window_is_maximized(s.window)) {
           gtk_window_unmaximize(s.window);
         } else {
           gtk_window_maximize(s.window);
         }
         r.resolve(nullptr);
       }},
      // ---- window: operations the page may not call. Its geometry, visibility
      // and focus belong to the window-state service and the user.
      {"window.minimize", refused([](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         // call_service stops at the permission, so it does not run the bodies wrapped in
         // refused(). Their names stay in the table all the same, which makes service_permission
         // report them as denied and not as unknown.
         gtk_window_iconify(s.window);
         r.resolve(nullptr);
       })},
      {"window.unminimize", refused([](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         gtk_window_deiconify(s.window);
         r.resolve(nullptr);
       })},
      {"window.maximize", refused([](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         gtk_window_maximize(s.window);
         r.resolve(nullptr);
       })},
      {"window.unmaximize", refused([](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         gtk_window_unmaximize(s.window);
         r.resolve(nullptr);
       })},
      {"window.set_size", refused([](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         const auto size = size_arg(name, args, r);
         if (!size) return;
         gtk_window_resize(s.window, size->first, size->second);
         r.resolve(nullptr);
       })},
      {"window.set_min_size", refused([](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         const auto size = size_arg(name, args, r);
         if (!size) return;
         GdkGeometry hints{};
         hints.min_width = size->first;
         hints.min_height = size->second;
         // The mask tells GTK which fields of the hints count. Only the minimum is named, so the
         // other fields, all zero, are not taken as limits.
         gtk_window_set_geometry_hints(s.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
         r.resolve(nullptr);
       })},
      {"window.set_max_size", refused([](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         const auto size = size_arg(name, args, r);
         if (!size) return;
         GdkGeometry hints{};
         hints.max_width = size->first;
         hints.max_height = size->second;
         // The mask names the maximum alone; the zeros in the minimum fields are not read.
         gtk_window_set_geometry_hints(s.window, nullptr, &hints, GDK_HINT_MAX_SIZE);
         r.resolve(nullptr);
       })},
      {"window.set_position", refused([](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         const auto x = service_args::number(args, "x");
         const auto y = service_args::number(args, "y");
         if (!x || !y) return r.reject(service_args::missing(name, "x", "a position"));
         // Unlike a size, a position may be zero or negative, for instance on a monitor to the
         // left of the first one, so no lower bound is set. Fractions are dropped by the casts.
         gtk_window_move(s.window, static_cast<int>(*x), static_cast<int>(*y));
         r.resolve(nullptr);
       })},
      {"window.center", refused([](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(s.window));
         // Without a GdkWindow there is no monitor to centre on. The window then stays where it is
         // and the call is still answered as done.
         if (gdk != nullptr) {
           GdkRectangle area;
           // The work area leaves out panels and docks, so the window is centred in the room that
           // is really free.
           gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk), &area);
           int w = 0, h = 0;
           gtk_window_get_size(s.window, &w, &h);
           // The area's own offset is added because positions are counted over all monitors. With
           // an area at 0,32 of 1920 by 1048 and a window of 800 by 600, the window goes to x = 0
           // + 1120 / 2 = 560 and y = 32 + 448 / 2 = 256.
           gtk_window_move(s.window, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
         }
         r.resolve(nullptr);
       })},
      {"window.show", refused([](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         gtk_widget_show(GTK_WIDGET(s.window));
         r.resolve(nullptr);
       })},
      {"window.hide", refused([](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         gtk_widget_hide(GTK_WIDGET(s.window));
         r.resolve(nullptr);
       })},
      {"window.set_focus", refused([](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         // Presenting does more than give the focus: GTK also shows the window if it is hidden and
         // brings it back if it is minimized.
         gtk_window_present(s.window);
         r.resolve(nullptr);
       })},
      {"window.set_always_on_top", refused([](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         const auto on = service_args::boolean(args, "alwaysOnTop");
         if (!on) return r.reject(service_args::missing(name, "alwaysOnTop", "a boolean"));
         gtk_window_set_keep_above(s.window, *on ? TRUE : FALSE);
         r.resolve(nullptr);
       })},
      {"window.set_decorations", refused([](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         const auto on = service_args::boolean(args, "decorations");
         if (!on) return r.reject(service_args::missing(name, "decorations", "a boolean"));
         gtk_window_set_decorated(s.window, *on ? TRUE : FALSE);
         r.resolve(nullptr);
       })},
      {"window.set_resizable", refused([](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         const auto on = service_args::boolean(args, "resizable");
         if (!on) return r.reject(service_args::missing(name, "resizable", "a boolean"));
         gtk_window_set_resizable(s.window, *on ? TRUE : FALSE);
         r.resolve(nullptr);
       })},
      {"window.start_dragging", refused([](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(s.window)));
         int x = 0, y = 0;
         gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
         // The drag needs the button that is held and where the pointer is on the screen. Button 1
         // is the primary one, and as no input event is at hand here, the current time stands in
         // for the event's own.
         gtk_window_begin_move_drag(s.window, 1, x, y, GDK_CURRENT_TIME);
         r.resolve(nullptr);
       })},
      {"window_state.save", refused([](ShellState&, const std::string&, const Json&, const PageReply& r) {
         save_window_state_now();
         r.resolve(nullptr);
       })},
      {"window_state.restore", refused([](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         restore_window_state(s.window, s.config.window_label);
         r.resolve(nullptr);
       })},
      // ---- web view
      {"webview.get_all_webviews", [](ShellState&, const std::string&, const Json&, const PageReply& r) { r.resolve(Json::array({"main"})); }},
      {"webview.size",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         GtkAllocation a;
         gtk_widget_get_allocation(GTK_WIDGET(s.view), &a);
         r.resolve(size_json(a.width, a.height));
       }},
      {"webview.position", [](ShellState&, const std::string&, const Json&, const PageReply& r) { r.resolve(position_json(0, 0)); }},
      {"webview.set_zoom",
       [](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         const auto factor = service_args::number(args, "factor");
         // Zero, negative factors and NaN fail the comparison with 0, and the upper bound refuses
         // anything over 100. A factor of 1 is the normal size and 1.5 is half as large again.
         if (!factor || !(*factor > 0) || *factor > 100) {
           return r.reject(service_args::missing(name, "factor", "a positive number"));
         }
         webkit_web_view_set_zoom_level(s.view, *factor);
         r.resolve(nullptr);
       }},
#ifdef QUILTPAD_AUTOMATION
      // The developer tools exist only in the build tests drive.
      {"webview.toggle_devtools",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         WebKitSettings* settings = webkit_web_view_get_settings(s.view);
         // WebKit offers the inspector only while the developer extras are on, so they are turned
         // on before the inspector is asked for. They stay on after it is closed.
         webkit_settings_set_enable_developer_extras(settings, TRUE);
         WebKitWebInspector* inspector = webkit_web_view_get_inspector(s.view);
         // An inspector in its own window is not attached but does have a web view, so both are
         // asked; either one means it is open and the call closes it.
         if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_web_view(inspector)) {
           webkit_web_inspector_close(inspector);
         } else {
           webkit_web_inspector_show(inspector);
         }
         r.resolve(nullptr);
       }},
#endif
      {"spelling.set_enabled",
       [](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         const auto on = service_args::boolean(args, "enabled");
         if (!on) return r.reject(service_args::missing(name, "enabled", "a boolean"));
         // Spell checking is a setting of the web context and not of one view, so it goes through
         // the context and holds for each view that shares it.
         set_spell_checking(webkit_web_view_get_context(s.view), *on);
         r.resolve(nullptr);
       }},
      // ---- dialogs, clipboard, default application
      {"dialog.open", [](ShellState& s, const std::string&, const Json& args, const PageReply& r) { show_open_dialog(s.window, args, r); }},
      {"dialog.save", [](ShellState& s, const std::string&, const Json& args, const PageReply& r) { show_save_dialog(s.window, args, r); }},
      {"dialog.message", [](ShellState& s, const std::string&, const Json& args, const PageReply& r) { show_message_dialog(s.window, args, r); }},
      {"clipboard.read_text", [](ShellState&, const std::string&, const Json&, const PageReply& r) { read_clipboard_text(r); }},
      {"clipboard.write_text",
       [](ShellState&, const std::string& name, const Json& args, const PageReply& r) {
         std::string text;
         if (!need_text(name, args, "text", text, r)) return;
         write_clipboard_text(text);
         r.resolve(nullptr);
       }},
      {"print.suggest_file",
       [](ShellState&, const std::string& name, const Json& args, const PageReply& r) {
         std::string path;
         if (!need_text(name, args, "path", path, r)) return;
         // The path is only remembered here; the print handler reads it when the page next prints,
         // so this call has to come before window.print(). An empty path passes need_text and
         // clears an earlier suggestion.
         set_print_file(path);
         r.resolve(nullptr);
       }},
      {"shell.open",
       [](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         std::string target;
         if (!need_text(name, args, "path", target, r)) return;
         // need_text lets "" through, and without this check it would be treated as a relative
         // path below.
         if (target.empty()) return r.reject("Nothing to open");
         // An address with a scheme opens as it is; anything else is a path.
         g_autofree gchar* scheme = g_uri_parse_scheme(target.c_str());
         const bool is_file = scheme == nullptr || g_ascii_strcasecmp(scheme, "file") == 0;
         std::string uri = target;
         if (is_file) {
           // A path is made absolute against the shell's working folder first, so "notes/a.md"
           // with the folder "/home/u" means "/home/u/notes/a.md". A file address is given to GIO
           // as it is, which decodes its percent escapes.
           g_autoptr(GFile) file = scheme_less(target)
                                       ? g_file_new_for_path(paths::resolve(target, s.cwd).c_str())
                                       : g_file_new_for_uri(target.c_str());
           g_autofree gchar* local = g_file_get_path(file);
           g_autofree gchar* file_uri = g_file_get_uri(file);
           // What is launched is the address of the same GFile whose local path is checked next,
           // so the check and the launch speak of one file, however the page wrote it.
           uri = file_uri;
           // Opening must never run anything: programs, scripts and launchers stay shut.
           const auto refusal = local != nullptr ? launch_refusal(local) : std::nullopt;
           // The text of the refusal is set after "is" in the message, so launch_refusal has to
           // return a phrase that fits there.
           if (refusal) {
             return r.reject("Not opened: " + target + " is " + *refusal +
                             ", and quiltpad does not start programs");
           }
         }
         g_autoptr(GError) error = nullptr;
         g_autoptr(GAppLaunchContext) context = g_app_launch_context_new();
         // The context holds the environment the started program will get, so both changes must be
         // made before the launch. Without them the other program would inherit settings meant for
         // this one.
         drop_software_rendering(context);
         drop_personal_words(context);
         // On FALSE GIO has filled in the error, so its message can be read without a further
         // check.
         if (g_app_info_launch_default_for_uri(uri.c_str(), context, &error) == FALSE) {
           return r.reject("Cannot open " + target + ": " + error->message);
         }
         r.resolve(nullptr);
       }},
      // ---- paths
      {"path.dirname",
       [](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         std::string p;
         if (!need_text(name, args, "path", p, r)) return;
         // A relative document path (from the command line) names a file in the
         // working folder, so its folder is that one, not "".
         r.resolve(paths::dirname(paths::is_absolute(p) ? p : paths::resolve(p, s.cwd)));
       }},
      {"path.basename",
       [](ShellState&, const std::string& name, const Json& args, const PageReply& r) {
         std::string p;
         // No else is needed: when need_text returns false it has already rejected the call. The
         // services below that take a single path rely on this too.
         if (need_text(name, args, "path", p, r)) r.resolve(paths::basename(p));
       }},
      {"path.extname",
       [](ShellState&, const std::string& name, const Json& args, const PageReply& r) {
         std::string p;
         if (need_text(name, args, "path", p, r)) r.resolve(paths::extname(p));
       }},
      {"path.normalize",
       [](ShellState&, const std::string& name, const Json& args, const PageReply& r) {
         std::string p;
         if (need_text(name, args, "path", p, r)) r.resolve(paths::normalize(p));
       }},
      {"path.resolve",
       [](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         std::string p;
         // Uses the shell's working folder as the base for a relative path; path.normalize is
         // given the text alone and knows no folder.
         if (need_text(name, args, "path", p, r)) r.resolve(paths::resolve(p, s.cwd));
       }},
      {"path.is_absolute",
       [](ShellState&, const std::string& name, const Json& args, const PageReply& r) {
         std::string p;
         if (need_text(name, args, "path", p, r)) r.resolve(paths::is_absolute(p));
       }},
      {"path.join",
       [](ShellState&, const std::string& name, const Json& args, const PageReply& r) {
         const auto it = args.find("paths");
         if (it == args.end() || !it->is_array()) return r.reject(service_args::missing(name, "paths", "an array"));
         std::vector<std::string> parts;
         for (const auto& part : *it) {
           // One entry that is not a string rejects the whole call; nothing has been answered yet
           // at that point, so the reply is used once. An empty array is accepted and joined from
           // no parts.
           if (!part.is_string()) return r.reject(service_args::missing(name, "paths", "an array of strings"));
           parts.push_back(part.get<std::string>());
         }
         r.resolve(paths::join(parts));
       }},
      {"path.resolve_directory",
       [](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         std::string which;
         if (!need_text(name, args, "directory", which, r)) return;
         const std::string id = s.config.identifier;
         // The three app folders are the user's folders with the identifier added:
         // "/home/u/.config" and "a.b" give "/home/u/.config/a.b". The service only names a folder
         // and does not create it, so a caller cannot count on its being there.
         const std::map<std::string, std::string> dirs = {
             {"home", g_get_home_dir()},
             {"config", g_get_user_config_dir()},
             {"data", g_get_user_data_dir()},
             {"cache", g_get_user_cache_dir()},
             {"temp", g_get_tmp_dir()},
             {"appConfig", std::string(g_get_user_config_dir()) + "/" + id},
             {"appData", std::string(g_get_user_data_dir()) + "/" + id},
             {"appCache", std::string(g_get_user_cache_dir()) + "/" + id},
         };
         const auto found = dirs.find(which);
         if (found == dirs.end()) return r.reject("Unknown base folder " + which);
         std::string path = found->second;
         // The sub-path is optional: when it is missing, empty or not a string, the answer is the
         // base folder itself and the call is not rejected.
         if (const auto sub = service_args::text(args, "path"); sub && !sub->empty()) {
           path = paths::join({path, *sub});
         }
         r.resolve(path);
       }},
      // ---- events
      {"event.listen",
       [](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         std::string event;
         if (!need_text(name, args, "event", event, r)) return;
         // Recorded before the answer and before the held events are sent, so the name is already
         // in the set when delivery starts.
         s.listened_events.insert(event);
         r.resolve(nullptr);
         // Posted after the answer, so the page's call is settled before the held events are
         // delivered.
         post_to_main(deliver_held_events);
       }},
      {"event.unlisten",
       [](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         std::string event;
         if (!need_text(name, args, "event", event, r)) return;
         // The answer is the same whether or not the event was being listened to, so the page may
         // call this more than once.
         s.listened_events.erase(event);
         r.resolve(nullptr);
       }},
      {"event.emit",
       [](ShellState&, const std::string& name, const Json& args, const PageReply& r) {
         std::string event;
         if (!need_text(name, args, "event", event, r)) return;
         // A missing payload is sent as null. value() throws when args is not an object, but
         // need_text has just found a key in it, so here it is one.
         emit_to_page(event, args.value("payload", Json(nullptr)));
         r.resolve(nullptr);
       }},
      {"event.emit_to",
       [](ShellState&, const std::string& name, const Json& args, const PageReply& r) {
         std::string event;
         std::string target;
         // The || stops at the first missing argument, so the reply is rejected once at most.
         if (!need_text(name, args, "event", event, r) || !need_text(name, args, "target", target, r)) return;
         // "main" is the only window there is, as window.get_all_windows says. An event for
         // another target goes nowhere, and the call still succeeds.
         if (target == "main") emit_to_page(event, args.value("payload", Json(nullptr)));
         r.resolve(nullptr);
       }},
      // ---- input
      {"input.drain",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         const auto marker = queue_drain_marker(s.view);
         // With no marker queued the page gets null and has nothing to wait for; otherwise it gets
         // the marker's number, which it can hand back through input.marker_reached.
         r.resolve(marker ? Json(*marker) : Json(nullptr));
       }},
      {"input.marker_reached",
       [](ShellState& s, const std::string& name, const Json& args, const PageReply& r) {
         const auto number = service_args::number(args, "number");
         // Valid numbers run from 0 up to, but not including, kDrainMarkerCount. The range is
         // checked while the value is still a double, because casting a negative one to an
         // unsigned type is undefined.
         if (!number || *number < 0 || *number >= kDrainMarkerCount) {
           return r.reject(service_args::missing(name, "number", "a marker number"));
         }
         marker_reached(s.view, static_cast<std::uint32_t>(*number));
         r.resolve(nullptr);
       }},
      {"input.keep_order",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         keep_input_order(s.view);
         r.resolve(nullptr);
       }},
      {"input.ready",
       [](ShellState& s, const std::string&, const Json&, const PageReply& r) {
         page_takes_input(s.view);
         r.resolve(nullptr);
       }},
      // ---- application
      {"app.version", [](ShellState& s, const std::string&, const Json&, const PageReply& r) { r.resolve(s.config.version); }},
      {"app.name", [](ShellState& s, const std::string&, const Json&, const PageReply& r) { r.resolve(s.config.product_name); }},
      {"app.identifier", [](ShellState& s, const std::string&, const Json&, const PageReply& r) { r.resolve(s.config.identifier); }},
      {"app.shell_version",
       [](ShellState&, const std::string&, const Json&, const PageReply& r) {
         // These functions ask the WebKit library that is loaded, not the headers the program was
         // built with, so the answer follows the installed library. Parts 1, 2 and 3 give "1.2.3".
         r.resolve(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                   "." + std::to_string(webkit_get_micro_version()));
       }},
      {"app.bundle_type", [](ShellState&, const std::string&, const Json&, const PageReply& r) { r.resolve("deb"); }},
      {"test.automation", [](ShellState& s, const std::string&, const Json&, const PageReply& r) { r.resolve(s.config.automation); }},
  };
  return table;
}

}  // namespace

// Looks up the permission without running anything. Unknown means only that the name is not in
// this table; it may still be a program command.
Permission service_permission(std::string_view name) {
  const auto& table = services();
  const auto it = table.find(name);
  return it == table.end() ? Permission::unknown : it->second.permission;
}

// Finds the service, checks its permission and runs it, in that order, so a refused call is turned
// away before its arguments are looked at. The handlers use GTK directly, so this has to be called
// on the main thread.
void call_service(ShellState& shell, const std::string& name, const Json& args, const PageReply& reply) {
  const auto& table = services();
  const auto it = table.find(name);
  if (it == table.end()) {
    reply.reject("Command " + name + " not found");
    return;
  }
  // Anything but granted is refused, so a further kind of permission would be kept from the page
  // until it is let in here.
  if (it->second.permission != Permission::granted) {
    reply.reject(name + " not allowed on window main");
    return;
  }
  // The name goes along because the handlers put it in their messages about wrong arguments.
  it->second.run(shell, name, args, reply);
}

}  // namespace quiltpad
