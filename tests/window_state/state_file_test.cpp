/*
 * Checks how window records travel between a WindowStates map, JSON text and a file on disk.
 * Serializing is pinned down to the exact text, and that text then serves as the expected file
 * content, so the layout test supports the round trip test. Parsing is strict about types and
 * ranges and reports a rejected text as nullopt, while reading a file turns failures into an empty
 * map. The tests touching the disk work in a fresh temporary folder, and the path tests change
 * environment variables only within a scope.
 */
#include "window_state/state_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include "common/scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace quiltpad {
namespace {

using test::read_file;
using test::write_file;

WindowState sample() {
  WindowState state;
  state.width = 1100;
  state.height = 750;
  state.x = 40;
  state.y = -12;
  state.prev_x = 7;
  state.prev_y = 8;
  state.maximized = true;
  state.visible = true;
  state.decorated = false;
  state.fullscreen = false;
  return state;
}

TEST(WindowStateFile, WrittenLayoutIsExact) {
  EXPECT_EQ(serialize_window_states({}), "{}");
  EXPECT_EQ(serialize_window_states({{"main", sample()}}),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1100,\n"
            "    \"height\": 750,\n"
            "    \"x\": 40,\n"
            "    \"y\": -12,\n"
            "    \"prev_x\": 7,\n"
            "    \"prev_y\": 8,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
  // The records are given as main, then b, yet b must be written first: output follows the key
  // order, not the order of insertion.
  const std::string two = serialize_window_states({{"main", {}}, {"b", {}}});
  EXPECT_LT(two.find("\"b\""), two.find("\"main\""));
  EXPECT_NE(two.find("  },\n  \"main\": {\n"), std::string::npos) << two;
}

TEST(WindowStateFile, RecordsSurviveARoundTripThroughTheFile) {
  char pattern[] = "/tmp/quiltpad-window-state-XXXXXX";
  // mkdtemp replaces the XXXXXX inside the array itself, so the pattern must be writable and root
  // may be built only after this call.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  const std::string path = (root / "new" / "deeper" / ".window-state.json").string();

  // Values at the ends of the 32-bit ranges show that nothing is narrowed or changes sign on the
  // way through the file.
  WindowState extremes;
  extremes.width = 4294967295u;
  extremes.height = 1;
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so negating that
  // literal would not be an int expression.
  extremes.x = -2147483647 - 1;
  extremes.y = 2147483647;
  extremes.prev_x = -1;
  extremes.visible = false;
  extremes.fullscreen = true;
  // The third name is not ASCII, so keys have to survive writing and parsing too, not just the
  // numbers and flags.
  const WindowStates states = {{"main", sample()}, {"second", extremes}, {"Окно", WindowState{}}};

  ASSERT_TRUE(write_window_state_file(path, states));  // creates the missing folders
  EXPECT_EQ(read_window_state_file(path), states);
  EXPECT_EQ(read_file(path), serialize_window_states(states));

  // A later write replaces the whole previous content.
  ASSERT_TRUE(write_window_state_file(path, {}));
  EXPECT_EQ(read_file(path), "{}");
  EXPECT_TRUE(read_window_state_file(path).empty());

  // A folder that cannot be made is a quiet failure.
  write_file(root / "plain-file", "x");
  // A regular file stands where a folder is needed, so creating the path fails whatever
  // permissions the test runs with.
  EXPECT_FALSE(
      write_window_state_file((root / "plain-file" / "sub" / ".window-state.json").string(), states));
  fs::remove_all(root);
}

TEST(WindowStateFile, ReadingForgivesMissingAndMalformedFiles) {
  EXPECT_TRUE(read_window_state_file("/nonexistent/quiltpad/.window-state.json").empty());

  char pattern[] = "/tmp/quiltpad-window-state-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  const std::string path = (root / ".window-state.json").string();
  // The first three texts are not complete JSON; the last three are valid JSON whose top level is
  // not an object. The reader gives the same empty map for both kinds.
  for (const char* text : {"", "not json", "{\"main\": {\"width\": 10", "[]", "42", "null"}) {
    SCOPED_TRACE(text);
    write_file(path, text);
    EXPECT_TRUE(read_window_state_file(path).empty());
  }
  fs::create_directory(root / "a-folder");
  // The path exists but is a folder, so a check for existence alone would not be enough to decide
  // that it can be read.
  EXPECT_TRUE(read_window_state_file((root / "a-folder").string()).empty());
  fs::remove_all(root);
}

TEST(WindowStateFile, ParsingAcceptsAnyLayoutIgnoresExtrasAndDefaultsMissingFields) {
  struct Case {
    const char* name;
    const char* text;
    // nullopt means the whole text was rejected, which differs from an empty map, the proper
    // result for an empty object.
    std::optional<WindowStates> expected;
  };
  // Just two fields are set; the others keep whatever WindowState starts with, so the case follows
  // the defaults if they change.
  WindowState partial;
  partial.width = 800;
  partial.maximized = true;
  // The range cases sit one step outside what fits: 4294967296 is the largest uint32_t plus one,
  // and 2147483648 and -2147483649 lie just beyond the two ends of int32_t. In the last case a
  // valid main record is dropped along with the bad one, so no partial result comes back.
  const Case cases[] = {
      {"compact layout",
       R"({"main":{"width":1100,"height":750,"x":40,"y":-12,"prev_x":7,"prev_y":8,"maximized":true,"visible":true,)"
       R"("decorated":false,"fullscreen":false}})",
       WindowStates{{"main", sample()}}},
      {"other order, extra keys",
       "{ \"main\" : { \"fullscreen\":false, \"decorated\":false, \"visible\":true, \"maximized\":true, "
       "\"prev_y\":8, \"prev_x\":7, \"y\":-12, \"x\":40, \"height\":750, \"width\":1100, \"zoom\": [1, 2], "
       "\"title\": \"x\" } }\n",
       WindowStates{{"main", sample()}}},
      {"missing fields keep defaults", R"({"main": {"width": 800, "maximized": true}})",
       WindowStates{{"main", partial}}},
      {"empty record", R"({"main": {}})", WindowStates{{"main", WindowState{}}}},
      {"empty object", "{}", WindowStates{}},
      {"record not an object", R"({"main": [1, 2]})", std::nullopt},
      {"text for a number", R"({"main": {"width": "800"}})", std::nullopt},
      {"number for a flag", R"({"main": {"maximized": 1}})", std::nullopt},
      {"null field", R"({"main": {"x": null}})", std::nullopt},
      {"negative width", R"({"main": {"width": -1}})", std::nullopt},
      {"width past 32 bits", R"({"main": {"width": 4294967296}})", std::nullopt},
      {"x past 32 bits", R"({"main": {"x": 2147483648}})", std::nullopt},
      {"x below 32 bits", R"({"main": {"x": -2147483649}})", std::nullopt},
      {"fractional number", R"({"main": {"height": 750.5}})", std::nullopt},
      {"one bad record spoils the file", R"({"main": {"width": 5}, "other": 3})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_window_states(c.text), c.expected);
  }
}

// Sets or unsets one environment variable for a scope.
class ScopedEnv {
 public:
  // A null value unsets the variable, while an empty string sets it to empty. The name is kept as
  // a pointer and must outlive the object; the string literals used here do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    // The old value is copied before any change, because setenv or unsetenv may invalidate the
    // pointer getenv returned.
    if (old != nullptr) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that was absent before is removed again instead of being left empty, so later tests
  // see the environment they started with.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(WindowStateFile, LivesInTheConfigurationFolderUnderTheIdentifier) {
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/x/config");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(window_state_file_path("org.quiltpad.Quiltpad"),
              "/x/config/org.quiltpad.Quiltpad/.window-state.json");
  }
  // The cast gives both list elements the type const char*; a bare nullptr beside a string literal
  // would leave the list without a single deducible type. Unset and empty must both fall back to
  // the folder under HOME.
  for (const char* unset_or_empty : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv config("XDG_CONFIG_HOME", unset_or_empty);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(window_state_file_path("org.quiltpad.Quiltpad"),
              "/home/someone/.config/org.quiltpad.Quiltpad/.window-state.json");
  }
  {
    // Without HOME the account's home folder is used.
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    const auto path = window_state_file_path("a.b.c");
    // The account's home folder depends on the machine and may not be found, so a missing path is
    // accepted and otherwise just the ending is compared.
    if (path) {
      EXPECT_TRUE(path->ends_with("/.config/a.b.c/.window-state.json")) << *path;
    }
  }
}

}  // namespace
}  // namespace quiltpad
