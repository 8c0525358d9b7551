#include "shell/permissions.h"

#include <algorithm>
#include <iterator>

namespace quiltpad {
namespace {

// Everything the page may call besides the program's own commands.
constexpr std::string_view kGranted[] = {
    // window: read-only queries
    "window.title",
    "window.inner_size",
    "window.outer_size",
    "window.inner_position",
    "window.outer_position",
    "window.scale_factor",
    "window.theme",
    "window.available_monitors",
    "window.current_monitor",
    "window.primary_monitor",
    "window.cursor_position",
    "window.notice",
    "window.is_fullscreen",
    "window.is_maximized",
    "window.is_minimized",
    "window.is_visible",
    "window.is_focused",
    "window.is_resizable",
    "window.is_decorated",
    "window.is_closable",
    "window.is_maximizable",
    "window.is_minimizable",
    "window.get_all_windows",
    // window: the few changes the page may make
    "window.set_title",
    "window.set_fullscreen",
    "window.close",
    "window.destroy",
    "window.toggle_maximize",
    // web view
    "webview.get_all_webviews",
    "webview.size",
    "webview.position",
    "webview.set_zoom",
    "webview.toggle_devtools",
    // dialogs, clipboard, opening with the default application
    "dialog.message",
    "dialog.open",
    "dialog.save",
    "clipboard.read_text",
    "clipboard.write_text",
    "shell.open",
    // where printing to a file starts
    "print.suggest_file",
    // path arithmetic
    "path.join",
    "path.normalize",
    "path.resolve",
    "path.resolve_directory",
    "path.dirname",
    "path.basename",
    "path.extname",
    "path.is_absolute",
    // events
    "event.listen",
    "event.unlisten",
    "event.emit",
    "event.emit_to",
    // waiting for the user's queued input
    "input.drain",
    "input.marker_reached",
    "input.keep_order",
    // application
    "app.version",
    "app.name",
    "app.identifier",
    "app.shell_version",
    "app.bundle_type",
    "test.automation",
};

// Services that exist but stay out of the page's reach: the window's geometry
// and visibility are the window-state service's business.
constexpr std::string_view kDenied[] = {
    "window.minimize",
    "window.unminimize",
    "window.maximize",
    "window.unmaximize",
    "window.set_size",
    "window.set_position",
    "window.set_min_size",
    "window.set_max_size",
    "window.show",
    "window.hide",
    "window.set_focus",
    "window.set_always_on_top",
    "window.set_decorations",
    "window.set_resizable",
    "window.center",
    "window.start_dragging",
    "window_state.save",
    "window_state.restore",
};

template <size_t N>
bool contains(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

Permission service_permission(std::string_view name) {
  if (contains(kGranted, name)) return Permission::granted;
  if (contains(kDenied, name)) return Permission::denied;
  return Permission::unknown;
}

}  // namespace quiltpad
