// How a window's record follows the live window.
#pragma once

#include <cstdint>

#include "window_state/window_state.h"

namespace quiltpad {

// Everything read from a live window at one moment (physical pixels).
struct LiveWindow {
  uint32_t width = 0;  // inner size
  uint32_t height = 0;
  int32_t x = 0;  // outer position
  int32_t y = 0;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool visible = true;
};

// A screen's rectangle in physical pixels.
struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Resized to a new inner size: kept unless the window is minimised or maximised.
void record_resize(WindowState& state, uint32_t flags, const LiveWindow& window);

// Moved to a new outer position: the old one becomes prev_x/prev_y; ignored
// while the window is minimised.
void record_move(WindowState& state, uint32_t flags, const LiveWindow& window);

// A full reading, as taken on a close request and at exit. Size and position
// are not taken from a maximised or minimised window; prev_x/prev_y stay.
void update_from_live(WindowState& state, uint32_t flags, const LiveWindow& window);

// The record of a window seen for the first time (nothing saved for it).
WindowState record_first_sight(uint32_t flags, const LiveWindow& window);

// Whether any corner of the saved rectangle lies on `screen`.
bool corner_on_screen(const WindowState& state, const ScreenRect& screen);

}  // namespace quiltpad
