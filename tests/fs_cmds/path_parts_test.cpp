/*
 * Fixes how paths are joined and split, using made-up paths that need not exist.
 */
#include "fs_cmds/path_parts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quiltpad {
namespace {

using Maybe = std::optional<std::string>;

TEST(PathParts, JoinName) {
  EXPECT_EQ(join_name("/notes", "a.md"), "/notes/a.md");
  EXPECT_EQ(join_name("/notes/", "a.md"), "/notes/a.md");
  // An absolute name replaces the folder, and ".." in the next case is kept as it is, so callers
  // that must stay inside a folder have to check the name first.
  EXPECT_EQ(join_name("/notes", "/elsewhere/a.md"), "/elsewhere/a.md");
  EXPECT_EQ(join_name("/notes", "../a.md"), "/notes/../a.md");
  EXPECT_EQ(join_name("/notes", ""), "/notes/");
  EXPECT_EQ(join_name("", "a.md"), "a.md");
}

TEST(PathParts, ParentAndFileName) {
  struct Case {
    std::string path;
    Maybe parent;
    Maybe name;
  };
  // An empty parent differs from none: "a.md" has the parent "", while "/" and "" have no parent.
  // A final "." is dropped, but a final ".." leaves a parent and no name.
  const std::vector<Case> cases = {
      {"/notes/a.md", "/notes", "a.md"},
      {"/notes/sub/", "/notes", "sub"},
      {"/notes//sub//", "/notes", "sub"},
      {"/notes/sub/.", "/notes", "sub"},
      {"/a.md", "/", "a.md"},
      {"a.md", "", "a.md"},
      {"/notes/..", "/notes", std::nullopt},
      {"..", "", std::nullopt},
      {"/", std::nullopt, std::nullopt},
      {"//", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(parent_of(c.path), c.parent);
    EXPECT_EQ(file_name_of(c.path), c.name);
  }
}

}  // namespace
}  // namespace quiltpad
