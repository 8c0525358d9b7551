// Makes the window reopen where and as the user left it.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "window_state/window_state.h"

namespace quiltpad {

// Loads the records of the window-state file of `identifier` once. Call at
// start-up, on the main thread, before any window exists. An unreadable or
// malformed file just means no records.
void start_window_state_service(const std::string& identifier, uint32_t flags = kAllStateFlags);

// For a window created hidden: applies its saved record (decorations, position
// when it lies on a screen, size, maximised, full screen), then shows it and
// gives it the focus. From then on follows its moves and resizes and takes a
// full reading on every close request, whoever else handles that request.
void attach_window_state(GtkWindow* window, const std::string& label);

// Takes a last reading of each attached window still open and writes the
// file. Call once at exit; failures are ignored.
void save_window_state_now();

// Puts the window back into the state last recorded for `label`, if any.
void restore_window_state(GtkWindow* window, const std::string& label);

}  // namespace quiltpad
