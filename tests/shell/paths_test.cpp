/*
 * Checks path helpers that work on the text alone, with rows for roots, relative paths, repeated
 * slashes and trailing slashes.
 */
#include "shell/paths.h"

#include <gtest/gtest.h>

namespace quiltpad::paths {
namespace {

TEST(Paths, DirnameAndBasename) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
  };
  // A trailing slash is dropped before splitting, and a doubled slash inside the folder part is
  // kept.
  const Case cases[] = {
      {"/home/u/notes/a.md", "/home/u/notes", "a.md"},
      {"/a.md", "/", "a.md"},
      {"/", "", ""},
      {"a.md", "", "a.md"},
      {"dir/a.md", "dir", "a.md"},
      {"/home/u/notes/", "/home/u", "notes"},
      {"/home//u//a.md", "/home//u", "a.md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(basename(c.path), c.base) << c.path;
  }
}

TEST(Paths, ExtensionOfTheLastSegmentOnly) {
  EXPECT_EQ(extname("/a/b.md"), "md");
  // Neither a dot in a folder name nor a leading dot starts an extension.
  EXPECT_EQ(extname("/a.d/b"), "");
  EXPECT_EQ(extname("/a/.hidden"), "");
  EXPECT_EQ(extname("x.tar.gz"), "gz");
}

TEST(Paths, JoinNormaliseResolve) {
  EXPECT_EQ(join({"/a", "b", "c.md"}), "/a/b/c.md");
  // An absolute part discards what came before it.
  EXPECT_EQ(join({"/a", "/b"}), "/b");
  EXPECT_EQ(normalize("/a/./b/../c//d"), "/a/c/d");
  EXPECT_EQ(normalize("/../a"), "/a");
  // "a/.." cancels out, but leading ".." steps stay, as a relative path has no root to stop at.
  EXPECT_EQ(normalize("../a/../../b"), "../../b");
  EXPECT_EQ(resolve("notes.md", "/home/u"), "/home/u/notes.md");
  EXPECT_EQ(resolve("/x/y", "/home/u"), "/x/y");
  EXPECT_TRUE(is_absolute("/x"));
  EXPECT_FALSE(is_absolute("x"));
  EXPECT_FALSE(is_absolute(""));
}

}  // namespace
}  // namespace quiltpad::paths
