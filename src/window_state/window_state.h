// What is remembered about a window between runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quiltpad {

// Which properties are restored and saved.
enum StateFlags : uint32_t {
  SIZE = 1,
  POSITION = 2,
  MAXIMIZED = 4,
  VISIBLE = 8,
  DECORATIONS = 16,
  FULLSCREEN = 32,
};
inline constexpr uint32_t kAllStateFlags = 63;

// One window's record. Sizes and positions are in physical pixels.
struct WindowState {
  uint32_t width = 0;  // inner size
  uint32_t height = 0;
  int32_t x = 0;  // outer position
  int32_t y = 0;
  int32_t prev_x = 0;  // x and y before the last recorded move
  int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

// A record equal to the default counts as no saved state.
inline bool is_default(const WindowState& state) { return state == WindowState{}; }

// Records by window label.
using WindowStates = std::map<std::string, WindowState>;

}  // namespace quiltpad
