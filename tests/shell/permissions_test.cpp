/*
 * Compares service_permission with a fixed table, name by name. Three answers are kept apart:
 * granted, denied for services that are deliberately withheld from the page, and unknown for names
 * that match nothing. Changing a grant therefore means changing its row as well.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <string>

namespace quiltpad {
namespace {

// Denied and unknown are separate expectations, so a withheld service that stops being recognised
// fails its row. One row depends on QUILTPAD_AUTOMATION, so this test and the permission code must
// be built with the same setting.
struct Case {
  const char* name;
  Permission expected;
};

// What the page in the window `main` may call, and what it may not.
const Case kCases[] = {
    {"window.set_title", Permission::granted},
    {"window.is_fullscreen", Permission::granted},
    {"window.notice", Permission::granted},
    {"window.set_fullscreen", Permission::granted},
    {"window.destroy", Permission::granted},
    {"window.close", Permission::granted},
    {"window.toggle_maximize", Permission::granted},
    {"window.is_maximized", Permission::granted},
    {"window.inner_size", Permission::granted},
    {"webview.set_zoom", Permission::granted},
    {"dialog.open", Permission::granted},
    {"dialog.save", Permission::granted},
    {"dialog.message", Permission::granted},
    {"clipboard.read_text", Permission::granted},
    {"clipboard.write_text", Permission::granted},
    {"shell.open", Permission::granted},
    {"print.suggest_file", Permission::granted},
    {"path.dirname", Permission::granted},
    {"event.listen", Permission::granted},
    {"event.emit", Permission::granted},
    {"app.version", Permission::granted},
    {"app.identifier", Permission::granted},
    {"input.drain", Permission::granted},
    {"input.marker_reached", Permission::granted},
    {"input.keep_order", Permission::granted},
    {"input.ready", Permission::granted},
    // Geometry, visibility and focus belong to the window-state service.
    {"window.minimize", Permission::denied},
    {"window.maximize", Permission::denied},
    {"window.unmaximize", Permission::denied},
    {"window.set_size", Permission::denied},
    {"window.set_position", Permission::denied},
    {"window.show", Permission::denied},
    {"window.hide", Permission::denied},
    {"window.set_focus", Permission::denied},
    {"window_state.save", Permission::denied},
    {"window_state.restore", Permission::denied},
#ifdef QUILTPAD_AUTOMATION
    {"webview.toggle_devtools", Permission::granted},
#else
    // The developer tools are left out of the build users run.
    {"webview.toggle_devtools", Permission::unknown},
#endif
    // Names are matched exactly.
    {"Window.set_title", Permission::unknown},
    {"window.set_title ", Permission::unknown},
    {"fs.remove", Permission::unknown},
    {"", Permission::unknown},
};

// Covers just the names in the table, so a new service goes unchecked until it gets a row.
TEST(Permissions, MatchTheWindowsGrant) {
  for (const Case& c : kCases) {
    // EXPECT carries on after a mismatch, so one run reports all the wrong rows, each with its
    // service name.
    EXPECT_EQ(service_permission(c.name), c.expected) << "service " << c.name;
  }
}

}  // namespace
}  // namespace quiltpad
