// The window-state service on real GTK windows. Needs a display (run under
// tests/run-with-session); without a window manager moves and resizes are
// applied exactly as asked, which is what these cases rely on.
#include "shell/window_state_service.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "window_state/state_file.h"

namespace fs = std::filesystem;

namespace quiltpad {
namespace {

// Used both to start the service and to build file_, so the tests read the same file that the
// service writes.
constexpr const char* kIdentifier = "org.quiltpad.WindowStateTest";

// Runs the main loop until `done` holds or `limit` has passed.
bool spin_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so one that already holds succeeds whatever the
  // limit. The iteration does not block, which lets the limit be noticed even when no event
  // arrives.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Lets pending events and the service's settle timer run.
void settle() {
  // The condition never holds, so the loop runs for the full 400 ms and the result is ignored.
  spin_until([] { return false; }, std::chrono::milliseconds(400));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Gives each test its own config folder and at most one window. The environment must point at that
// folder before open_window starts the service, and TearDown destroys a window that is still open
// before removing the folder.
class WindowStateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr))
      GTEST_SKIP() << "needs a display: run under tests/run-with-session";
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/quiltpad-window-service-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old != nullptr) old_config_ = old;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    file_ = root_ / kIdentifier / ".window-state.json";
  }

  void TearDown() override {
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
    if (old_config_) {
      setenv("XDG_CONFIG_HOME", old_config_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    // TearDown runs even when SetUp skipped early, and root_ is then still empty.
    if (!root_.empty()) fs::remove_all(root_);
  }

  void write_state(const WindowStates& states) {
    ASSERT_TRUE(write_window_state_file(file_.string(), states));
  }

  // When parsing yields nothing the result is an empty map, so saved()[\"main\"] then gives a
  // default WindowState.
  WindowStates saved() const {
    auto states = parse_window_states(read_file(file_));
    return states.value_or(WindowStates{});
  }

  // The program's window as it is created: hidden, at its configured size.
  void open_window(const std::function<void(GtkWindow*)>& on_creation = {}) {
    start_window_state_service(kIdentifier);
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window_, 1100, 750);
    // Runs before attach_window_state, so a signal handler connected here comes ahead of those
    // connected while attaching.
    if (on_creation) on_creation(window_);
    ASSERT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window_)));
    attach_window_state(window_, "main");
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window_))) << "shown once its state is applied";
    // Showing a window only requests it; the main loop has to run before it is mapped and its
    // geometry can be relied on.
    ASSERT_TRUE(spin_until([this] { return gtk_widget_get_mapped(GTK_WIDGET(window_)) != FALSE; }));
    settle();
  }

  void destroy_window() {
    gtk_widget_destroy(GTK_WIDGET(window_));
    // Cleared so that TearDown does not destroy the window a second time.
    window_ = nullptr;
  }

  fs::path root_, file_;
  std::optional<std::string> old_config_;
  GtkWindow* window_ = nullptr;
};

TEST_F(WindowStateServiceTest, FirstRunShowsTheConfiguredSizeAndSavesTheExactLayout) {
  open_window();
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  EXPECT_EQ(width, 1100);
  EXPECT_EQ(height, 750);

  save_window_state_now();
  const WindowStates states = saved();
  ASSERT_EQ(states.size(), 1u);
  const WindowState& main = states.at("main");
  EXPECT_EQ(main.width, 1100u);
  EXPECT_EQ(main.height, 750u);
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.decorated);
  EXPECT_FALSE(main.maximized);
  // Compares the text itself: parsing the file and serializing the result must give back the same
  // bytes.
  EXPECT_EQ(read_file(file_), serialize_window_states(states));
}

TEST_F(WindowStateServiceTest, SavedGeometryIsAppliedAndMovesAndResizesAreFollowed) {
  WindowState state;
  state.width = 640;
  state.height = 480;
  state.x = 120;
  state.y = 90;
  write_state({{"main", state}});
  open_window();
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window_, &width, &height);
  gtk_window_get_position(window_, &x, &y);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 90);

  gtk_window_move(window_, 300, 200);
  gtk_window_resize(window_, 700, 500);
  // The move and resize arrive as events, so they need main loop time before the window goes away.
  settle();
  destroy_window();  // a quit without a close request keeps what moves and resizes recorded
  save_window_state_now();
  const WindowState after = saved()["main"];
  EXPECT_EQ(after.width, 700u);
  EXPECT_EQ(after.height, 500u);
  EXPECT_EQ(after.x, 300);
  EXPECT_EQ(after.y, 200);
  // The previous position is the one left behind: moving from 120,90 to 300,200 saves 300,200 as
  // the position and 120,90 as prev_x and prev_y.
  EXPECT_EQ(after.prev_x, 120);
  EXPECT_EQ(after.prev_y, 90);
}

TEST_F(WindowStateServiceTest, APositionOnNoScreenIsNotAppliedButTheSizeIs) {
  WindowState state;
  state.width = 500;
  state.height = 400;
  state.x = 20000;
  state.y = 20000;
  write_state({{"main", state}});
  open_window();
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window_, &width, &height);
  gtk_window_get_position(window_, &x, &y);
  EXPECT_EQ(width, 500);
  EXPECT_EQ(height, 400);
  // Just the rejected coordinates are ruled out, because the window system picks the actual place.
  EXPECT_LT(x, 20000);
  EXPECT_LT(y, 20000);
}

TEST_F(WindowStateServiceTest, CloseRequestsAreReadEvenWhenAnotherHandlerHoldsThemBack) {
  // The shell's own handler is connected when the window is made, before the service sees it.
  int held = 0;
  open_window([&](GtkWindow* window) {
    // Returning TRUE ends the emission of delete-event, so handlers connected later in the normal
    // way are not reached and the window stays open.
    g_signal_connect(window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer count) -> gboolean {
                       ++*static_cast<int*>(count);
                       return TRUE;
                     }),
                     &held);
  });
  // Decorations change no geometry: only a full reading can notice them.
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_close(window_);
  // GTK sends the delete event from the main loop and not inside gtk_window_close, so the test has
  // to spin until the handler has counted it.
  ASSERT_TRUE(spin_until([&] { return held == 1; }));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window_))) << "the close was held back";
  gtk_window_set_decorated(window_, TRUE);  // after the request: not seen
  destroy_window();
  save_window_state_now();
  // The window was undecorated at the request and decorated again afterwards, so false proves that
  // the reading was taken at the request.
  EXPECT_FALSE(saved()["main"].decorated);
}

TEST_F(WindowStateServiceTest, AMalformedFileIsIgnoredAndReplacedAtExit) {
  fs::create_directories(file_.parent_path());
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // service starts.
  std::ofstream(file_) << "{ not json";
  open_window();
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  EXPECT_EQ(width, 1100);
  save_window_state_now();
  const auto states = parse_window_states(read_file(file_));
  ASSERT_TRUE(states.has_value()) << read_file(file_);
  EXPECT_EQ(states->at("main").width, 1100u);
}

}  // namespace
}  // namespace quiltpad
