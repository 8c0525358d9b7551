/*
 * Copies readings of a live window into its saved record. In the updating functions a flag bit
 * guards each property, so one whose bit is clear keeps the value it had. Resize and move events
 * touch size or position only; a full reading covers the other properties as well. The record
 * belongs to the caller and nothing is stored here.
 */
#include "window_state/tracking.h"

namespace quiltpad {

void record_resize(WindowState& state, uint32_t flags, const LiveWindow& window) {
  if ((flags & SIZE) == 0 || window.minimized || window.maximized) return;
  state.width = window.width;
  state.height = window.height;
}

void record_move(WindowState& state, uint32_t flags, const LiveWindow& window) {
  if ((flags & POSITION) == 0 || window.minimized) return;
  // Taken before x and y are overwritten: from 10,20 to 30,40 leaves 10,20 here. A repeated report
  // of the same position makes both pairs equal.
  state.prev_x = state.x;
  state.prev_y = state.y;
  state.x = window.x;
  state.y = window.y;
}

void update_from_live(WindowState& state, uint32_t flags, const LiveWindow& window) {
  if ((flags & MAXIMIZED) != 0) state.maximized = window.maximized;
  if ((flags & FULLSCREEN) != 0) state.fullscreen = window.fullscreen;
  if ((flags & DECORATIONS) != 0) state.decorated = window.decorated;
  if ((flags & VISIBLE) != 0) state.visible = window.visible;
  const bool normal = !window.maximized && !window.minimized;
  // A zero width or height never replaces a usable size.
  if ((flags & SIZE) != 0 && normal && window.width > 0 && window.height > 0) {
    state.width = window.width;
    state.height = window.height;
  }
  if ((flags & POSITION) != 0 && normal) {
    state.x = window.x;
    state.y = window.y;
  }
}

WindowState record_first_sight(uint32_t flags, const LiveWindow& window) {
  WindowState state;
  if ((flags & SIZE) != 0) {
    state.width = window.width;
    state.height = window.height;
  }
  if ((flags & POSITION) != 0) {
    state.x = window.x;
    state.y = window.y;
  }
  if ((flags & MAXIMIZED) != 0) state.maximized = window.maximized;
  if ((flags & DECORATIONS) != 0) state.decorated = window.decorated;
  if ((flags & FULLSCREEN) != 0) state.fullscreen = window.fullscreen;
  state.visible = true;  // it is shown right after
  return state;
}

bool corner_on_screen(const WindowState& state, const ScreenRect& screen) {
  // 64-bit sums: a far-off record must not wrap around onto a screen.
  const int64_t left = state.x;
  const int64_t top = state.y;
  const int64_t right = left + state.width;
  const int64_t bottom = top + state.height;
  // Left and top edges count, right and bottom do not: on a screen from 0 with width 1920, 1919 is
  // inside and 1920 outside.
  const auto inside = [&](int64_t px, int64_t py) {
    return screen.left <= px && px < int64_t{screen.left} + screen.width && screen.top <= py &&
           py < int64_t{screen.top} + screen.height;
  };
  return inside(left, top) || inside(right, top) || inside(left, bottom) || inside(right, bottom);
}

}  // namespace quiltpad
