/*
 * Checks absolute_path against a table of path, working folder and expected text, without creating
 * any files.
 */
#include "common/absolute_path.h"

#include <gtest/gtest.h>

namespace quiltpad {
namespace {

TEST(AbsolutePath, RelativeJoinsTheFolderAndEveryFormComesOutNormal) {
  struct Case {
    const char* path;
    const char* cwd;
    const char* expected;
  };
  // Climbing stops at the root: from /home/u, two of the four ".." in "../../../../b.md" use up
  // the folders and the others change nothing, giving /b.md. Only whole "." and ".." components
  // are special, so "..." and "a..b" stay as names.
  const Case cases[] = {
      {"a.md", "/home/u", "/home/u/a.md"},
      {"./a.md", "/home/u/", "/home/u/a.md"},
      {"../b.md", "/home/u/x", "/home/u/b.md"},
      {"../../../../b.md", "/home/u", "/b.md"},
      {"notes//deep/./c.md", "/w", "/w/notes/deep/c.md"},
      {"/srv/a.md", "/home/u", "/srv/a.md"},
      {"//srv///a.md/", "", "/srv/a.md"},
      {"/srv/x/../a.md", "/home/u", "/srv/a.md"},
      {"/", "/home/u", "/"},
      {"/..", "", "/"},
      {".", "/home/u", "/home/u"},
      {"...", "/w", "/w/..."},
      {"a..b/.hidden", "/w", "/w/a..b/.hidden"},
      // Without a known folder a relative path cannot be made absolute.
      {"a.md", "", "a.md"},
      {"a.md", "relative/dir", "a.md"},
      {"", "/home/u", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.cwd);
    EXPECT_EQ(absolute_path(c.path, c.cwd), c.expected);
  }
}

}  // namespace
}  // namespace quiltpad
