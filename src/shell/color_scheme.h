// The window's light or dark look follows the desktop's colour-scheme setting.
#pragma once

namespace quiltpad {

// Reads the desktop's colour-scheme preference from the settings portal on the
// session bus, applies it to GTK's dark-theme preference (which the web view's
// prefers-color-scheme follows) and keeps following later changes. Call after
// gtk_init; returns at once, the answer arrives on the main loop. Without a
// session bus or a portal the look stays light and nothing is reported.
void follow_desktop_color_scheme();

// Stops following and forgets the bus subscription (for tests and shutdown).
void stop_following_desktop_color_scheme();

}  // namespace quiltpad
