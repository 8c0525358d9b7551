/*
 * Runs list_dir against real folders built with ListingTree and checks which entries come back, in
 * what order, with which names and paths, and how a failure is worded. Cases that expect success
 * go through listed(), and names_of() then flattens the entries to strings, so one comparison
 * covers both order and kind. Failure cases call list_dir directly because they need the error
 * text.
 */
#include "fs_cmds/list_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "fs_cmds/listing_tree.h"

namespace quiltpad {
namespace {

using testing::ListingTree;

std::vector<std::string> names_of(const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const Entry& e : entries) names.push_back(e.name + (e.is_dir ? "/" : ""));
  return names;
}

// A failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the empty list then keeps value() from being called on a failed result.
std::vector<Entry> listed(const std::string& path) {
  auto result = list_dir(path);
  EXPECT_TRUE(result.ok()) << result.error();
  return result.ok() ? result.value() : std::vector<Entry>{};
}

TEST(ListDirTest, EmptyFolderGivesEmptyList) {
  ListingTree tree;
  EXPECT_TRUE(listed(tree.root()).empty());
  tree.file(".env");
  tree.folder(".git");
  EXPECT_TRUE(listed(tree.root()).empty());
}

TEST(ListDirTest, SortsFoldersFirstAndHidesOnlyLeadingDotNames) {
  ListingTree tree;
  tree.file("B.md");
  tree.file("a.md");
  tree.folder("C");
  tree.folder("b");
  tree.folder(".git");
  tree.file(".env");
  tree.folder("node_modules");
  tree.file("notes.txt.");
  // Plain byte order would put "C" before "b" and "B.md" before "a.md", so this order shows that
  // case is ignored. node_modules is kept here, although the filtered search skips it.
  EXPECT_EQ(names_of(listed(tree.root())),
            (std::vector<std::string>{"b/", "C/", "node_modules/", "a.md", "B.md", "notes.txt."}));
}

TEST(ListDirTest, EntriesCarryFolderJoinedWithName) {
  ListingTree tree;
  tree.file("a.md");
  tree.folder("sub");
  for (const std::string& given : {tree.root(), tree.root() + "/"}) {
    const auto entries = listed(given);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, tree.root() + "/sub");
    EXPECT_EQ(entries[1].path, tree.root() + "/a.md");
    EXPECT_EQ(entries[1].name, "a.md");
  }
  // The path is built from the argument as given, not resolved.
  EXPECT_EQ(listed(tree.root() + "/sub/..")[1].path, tree.root() + "/sub/../a.md");
}

TEST(ListDirTest, LinksAndSpecialFilesAreNeverFolders) {
  ListingTree tree;
  tree.folder("real");
  tree.link("to-folder", tree.path("real"));
  tree.link("dangling", tree.path("missing"));
  tree.link("loop", tree.path("loop"));
  tree.fifo("pipe");
  // "to-folder" sorts among the files because the link itself is judged, not its target.
  // "dangling" and "loop" cannot be resolved and are still listed.
  EXPECT_EQ(names_of(listed(tree.root())),
            (std::vector<std::string>{"real/", "dangling", "loop", "pipe", "to-folder"}));
  // A link to a folder can itself be listed.
  tree.file("real/inside.md");
  EXPECT_EQ(names_of(listed(tree.path("to-folder"))), (std::vector<std::string>{"inside.md"}));
}

TEST(ListDirTest, NamesDifferingOnlyInCaseKeepTheSystemOrder) {
  ListingTree tree;
  tree.file("Note.md");
  tree.file("note.md");
  tree.file("NOTE.md");
  // The three names are equal once lower-cased, so only a stable sort leaves them as the system
  // returned them; creation order would be the wrong expectation.
  std::vector<std::string> expected = tree.system_order();
  EXPECT_EQ(names_of(listed(tree.root())), expected);
}

TEST(ListDirTest, InvalidUtf8NamesAreListedWithReplacementCharacters) {
  ListingTree tree;
  tree.file("bad\xFF\xFEname.md");
  tree.folder("dir\xE2\x82");
  const auto entries = listed(tree.root());
  ASSERT_EQ(entries.size(), 2u);
  // The cut-off sequence E2 82 becomes one replacement character, while FF and FE below become one
  // each. The path carries the replaced text too, so it no longer spells the name on disk.
  EXPECT_EQ(entries[0].name, "dir\xEF\xBF\xBD");
  EXPECT_TRUE(entries[0].is_dir);
  EXPECT_EQ(entries[1].name, "bad\xEF\xBF\xBD\xEF\xBF\xBDname.md");
  EXPECT_EQ(entries[1].path, tree.root() + "/bad\xEF\xBF\xBD\xEF\xBF\xBDname.md");
}

TEST(ListDirTest, FailuresNameThePathAsGivenAndTheSystemError) {
  ListingTree tree;
  tree.file("a.md");
  struct Case {
    std::string path;
    std::string error;
  };
  // The last path is built with an explicit length of 5 to keep its NUL byte. A C call would stop
  // at that byte and list the root instead, so an error is expected.
  const Case cases[] = {
      {tree.path("a.md"), "Not a directory (os error 20)"},
      {tree.path("missing"), "No such file or directory (os error 2)"},
      {tree.path("missing/"), "No such file or directory (os error 2)"},
      {"", "No such file or directory (os error 2)"},
      {tree.root() + std::string("\0/etc", 5), "Invalid argument (os error 22)"},
  };
  for (const Case& c : cases) {
    const auto result = list_dir(c.path);
    ASSERT_FALSE(result.ok()) << c.path;
    EXPECT_EQ(result.error(), "Cannot list " + c.path + ": " + c.error);
  }
}

TEST(ListDirTest, UnreadableFolderFailsWithPermissionError) {
  ListingTree tree;
  tree.folder("locked");
  tree.lock("locked");
  const std::string path = tree.path("locked");
  // Permission bits do not hold back root, hence the unprivileged run; the verdict comes back as a
  // number and is checked outside.
  const int status = test::run_unprivileged([&] {
    const auto result = list_dir(path);
    return !result.ok() && result.error() == "Cannot list " + path + ": Permission denied (os error 13)" ? 0
                                                                                                         : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(ListDirTest, EntrySerialisesWithKeysInOrder) {
  const Entry entry{"a.md", "/n/a.md", false};
  // The dumped text is compared because comparing parsed objects could miss a change in key order.
  EXPECT_EQ(nlohmann::ordered_json(entry).dump(), R"({"name":"a.md","path":"/n/a.md","is_dir":false})");
}

}  // namespace
}  // namespace quiltpad
