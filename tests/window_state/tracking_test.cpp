/*
 * Checks how a stored WindowState follows LiveWindow snapshots, and whether a stored record still
 * lies on a screen. Resize and move events each update their own part of the record, a full
 * reading also takes the state flags, and a first sighting builds a record from nothing. A flag
 * mask limits what may change. The tests start from the same known record, so whatever an update
 * should leave alone can be compared with it afterwards.
 */
#include "window_state/tracking.h"

#include <gtest/gtest.h>

namespace quiltpad {
namespace {

// Six different non-zero numbers, so a swapped field or an unwanted reset to zero shows up in a
// comparison.
WindowState placed() {
  WindowState state;
  state.width = 800;
  state.height = 600;
  state.x = 100;
  state.y = 50;
  state.prev_x = 1;
  state.prev_y = 2;
  return state;
}

// The flags stay at the LiveWindow defaults, which the tests rely on to mean a normal window;
// other cases set them afterwards.
LiveWindow live(uint32_t width, uint32_t height, int32_t x, int32_t y) {
  LiveWindow window;
  window.width = width;
  window.height = height;
  window.x = x;
  window.y = y;
  return window;
}

TEST(WindowTracking, ResizesAreKeptOnlyForNormalWindows) {
  WindowState state = placed();
  record_resize(state, kAllStateFlags, live(1024, 700, 0, 0));
  EXPECT_EQ(state.width, 1024u);
  EXPECT_EQ(state.height, 700u);
  EXPECT_EQ(state.x, 100) << "a resize moves nothing";

  LiveWindow maximized = live(1920, 1080, 0, 0);
  maximized.maximized = true;
  LiveWindow minimized = live(1, 1, 0, 0);
  minimized.minimized = true;
  // Storing a maximized or minimized size would lose the normal size the window should return to,
  // so the whole record must stay as it was.
  for (const LiveWindow& window : {maximized, minimized}) {
    WindowState kept = placed();
    record_resize(kept, kAllStateFlags, window);
    EXPECT_EQ(kept, placed());
  }
  WindowState unflagged = placed();
  record_resize(unflagged, kAllStateFlags & ~SIZE, live(1024, 700, 0, 0));
  EXPECT_EQ(unflagged, placed());
}

TEST(WindowTracking, MovesRememberThePreviousPosition) {
  WindowState state = placed();
  // The stored position 100, 50 shifts into prev before 300, 200 replaces it; in the opposite
  // order both pairs would end up equal.
  record_move(state, kAllStateFlags, live(0, 0, 300, 200));
  EXPECT_EQ(state.prev_x, 100);
  EXPECT_EQ(state.prev_y, 50);
  EXPECT_EQ(state.x, 300);
  EXPECT_EQ(state.y, 200);
  EXPECT_EQ(state.width, 800u) << "a move resizes nothing";

  // Maximising moves the window: prev keeps where it stood before.
  LiveWindow maximized = live(1920, 1080, 0, 0);
  maximized.maximized = true;
  // Unlike a resize, a move is recorded while maximized: 300, 200 goes to prev and x becomes 0, so
  // the normal position can still be found in prev.
  record_move(state, kAllStateFlags, maximized);
  EXPECT_EQ(state.prev_x, 300);
  EXPECT_EQ(state.prev_y, 200);
  EXPECT_EQ(state.x, 0);

  LiveWindow minimized = live(0, 0, -32000, -32000);
  minimized.minimized = true;
  WindowState kept = placed();
  record_move(kept, kAllStateFlags, minimized);
  // Both calls act on the same record, so one comparison covers the minimized window and the mask
  // without POSITION.
  record_move(kept, kAllStateFlags & ~POSITION, live(0, 0, 5, 5));
  EXPECT_EQ(kept, placed());
}

TEST(WindowTracking, FullReadingTakesStatesAndSkipsGeometryOfMaximisedOrMinimisedWindows) {
  LiveWindow normal = live(1000, 700, 20, 30);
  normal.fullscreen = true;
  normal.decorated = false;
  WindowState state = placed();
  // Being fullscreen does not hold back the geometry: 1000 by 700 at 20, 30 is taken together with
  // the flags.
  update_from_live(state, kAllStateFlags, normal);
  EXPECT_EQ(state.width, 1000u);
  EXPECT_EQ(state.height, 700u);
  EXPECT_EQ(state.x, 20);
  EXPECT_EQ(state.y, 30);
  EXPECT_EQ(state.prev_x, 1) << "prev is only changed by moves";
  EXPECT_TRUE(state.fullscreen);
  EXPECT_FALSE(state.decorated);
  EXPECT_FALSE(state.maximized);

  LiveWindow maximized = live(1920, 1080, 0, 0);
  maximized.maximized = true;
  state = placed();
  update_from_live(state, kAllStateFlags, maximized);
  EXPECT_TRUE(state.maximized);
  EXPECT_EQ(state.width, 800u);
  EXPECT_EQ(state.x, 100);

  LiveWindow minimized = live(160, 28, -32000, -32000);
  minimized.minimized = true;
  minimized.visible = false;
  state = placed();
  // The minimized geometry is skipped, but visible still follows the window, so the two are
  // decided separately.
  update_from_live(state, kAllStateFlags, minimized);
  EXPECT_EQ(state.width, 800u);
  EXPECT_EQ(state.x, 100);
  EXPECT_FALSE(state.visible);

  // A zero size is never taken; only flagged properties change.
  state = placed();
  // Size and position are judged apart: the zero width leaves 800 in place while x still becomes
  // 9.
  update_from_live(state, kAllStateFlags, live(0, 600, 9, 9));
  EXPECT_EQ(state.width, 800u);
  EXPECT_EQ(state.x, 9);
  state = placed();
  // With SIZE alone the width turns into 1000, while x stays 100 and the fullscreen flag of the
  // snapshot is ignored.
  update_from_live(state, SIZE, normal);
  EXPECT_FALSE(state.fullscreen);
  EXPECT_EQ(state.x, 100);
  EXPECT_EQ(state.width, 1000u);
}

TEST(WindowTracking, FirstSightRecordsTheWindowAsShown) {
  LiveWindow window = live(1100, 750, 0, 0);
  window.visible = false;  // still hidden when it is first seen
  // The record says visible although the snapshot says hidden; otherwise a window first seen
  // before it is shown would be remembered as hidden.
  const WindowState state = record_first_sight(kAllStateFlags, window);
  EXPECT_EQ(state.width, 1100u);
  EXPECT_EQ(state.height, 750u);
  EXPECT_TRUE(state.visible);
  EXPECT_TRUE(state.decorated);
  EXPECT_FALSE(is_default(state));
  EXPECT_TRUE(is_default(record_first_sight(kAllStateFlags, live(0, 0, 0, 0))));
}

TEST(WindowTracking, ARecordLiesOnAScreenWhenOneCornerDoes) {
  // The screens meet at x 1280 without sharing a column: left ends at 1279 and right begins at
  // 1280.
  const ScreenRect left{0, 0, 1280, 800};
  const ScreenRect right{1280, 0, 1920, 1080};
  struct Case {
    const char* name;
    int32_t x, y;
    uint32_t width, height;
    bool on_left, on_right;
  };
  // The far corner is the position plus the size: -500 + 501 gives 1, 1, just inside the left
  // screen, and 1000 + 800 gives 1800, on the right one. A window from -10 to 2990 covers the left
  // screen but has no corner on either. In the last case the sum is 6442450295, beyond 32 bits,
  // and must not come back as a position on a screen.
  const Case cases[] = {
      {"inside the left screen", 100, 100, 800, 600, true, false},
      {"straddling both", 1000, 100, 800, 600, true, true},
      {"top-left at the origin", 0, 0, 10, 10, true, false},
      {"right edge is outside", 1280, 0, 10, 10, false, true},
      {"only the bottom-right corner", -500, -500, 501, 501, true, false},
      {"no corner although it covers the screen", -10, -10, 3000, 3000, false, false},
      {"above every screen", 100, -700, 800, 600, false, false},
      {"unplugged screen far right", 4000, 100, 800, 600, false, false},
      {"far off, no wrap-around", 2147483000, 2147483000, 4294967295u, 4294967295u, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowState state;
    state.x = c.x;
    state.y = c.y;
    state.width = c.width;
    state.height = c.height;
    EXPECT_EQ(corner_on_screen(state, left), c.on_left);
    EXPECT_EQ(corner_on_screen(state, right), c.on_right);
  }
}

}  // namespace
}  // namespace quiltpad
