/*
 * Runs validate_name over a table of names and compares each outcome with the exact message
 * expected.
 */
#include "fs_cmds/validate_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quiltpad {
namespace {

TEST(ValidateName, FirstBrokenRuleWins) {
  struct Case {
    std::string name;
    std::string message;  // "" when the name passes
  };
  // The dot rule is for the whole name: "..." and ".hidden" pass, and "../x" is reported for its
  // separator instead.
  const std::vector<Case> cases = {
      {"", "Name cannot be empty"},
      {".", "Name cannot be '.' or '..'"},
      {"..", "Name cannot be '.' or '..'"},
      {"/", "Name cannot contain path separators"},
      {"a/b", "Name cannot contain path separators"},
      {"a\\b", "Name cannot contain path separators"},
      {"../x", "Name cannot contain path separators"},
      {"notes", ""},
      {"...", ""},
      {".hidden", ""},
      {" padded ", ""},
      {"Заметка.md", ""},
      {std::string(300, 'n'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto status = validate_name(c.name);
    if (c.message.empty()) {
      EXPECT_TRUE(status.ok()) << status.error();
    } else {
      // Leaves the test if the name passed, so that error() is read only from a failure.
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error(), c.message);
    }
  }
}

}  // namespace
}  // namespace quiltpad
