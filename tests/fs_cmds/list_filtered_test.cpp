/*
 * Checks list_dir_filtered, which walks a tree and returns one flat list: the items whose names
 * contain the query, plus the folders that lead to them. Folders come first, then names in
 * lower-case order, whatever their paths. Many cases compare the whole list through filtered(), so
 * an extra, lost or misplaced entry fails. Cases that need another root, an error or an
 * unprivileged run call the function directly.
 */
#include "fs_cmds/list_filtered.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "fs_cmds/listing_tree.h"

namespace quiltpad {
namespace {

using testing::ListingTree;

// Paths relative to the tree's root, folders marked with a trailing "/".
std::vector<std::string> filtered(const ListingTree& tree, const std::string& query, bool all = false) {
  auto result = list_dir_filtered(tree.root(), query, all);
  EXPECT_TRUE(result.ok()) << result.error();
  std::vector<std::string> paths;
  if (!result.ok()) return paths;
  for (const Entry& e : result.value()) {
    // rfind with position 0 is a "starts with" test. Together with the next check it holds every
    // entry to one shape: the path begins with the root and a slash and ends with the entry's
    // name.
    EXPECT_EQ(e.path.rfind(tree.root() + "/", 0), 0u) << e.path;
    EXPECT_EQ(e.path.substr(e.path.size() - e.name.size()), e.name);
    paths.push_back(e.path.substr(tree.root().size() + 1) + (e.is_dir ? "/" : ""));
  }
  return paths;
}

using Paths = std::vector<std::string>;

TEST(ListFilteredTest, EmptyQueryGivesNothingAndSpacesAreMatched) {
  ListingTree tree;
  tree.file("my notes.md");
  tree.file("notes.md");
  // An empty string is contained in every name, so this result has to be a rule of its own. The
  // query is not trimmed either: " notes" finds "my notes.md" but not "notes.md".
  EXPECT_EQ(filtered(tree, ""), Paths{});
  EXPECT_EQ(filtered(tree, " "), Paths{"my notes.md"});
  EXPECT_EQ(filtered(tree, " notes"), Paths{"my notes.md"});
}

TEST(ListFilteredTest, AllListsTheWholeTreeForAnEmptyQueryUnderTheSameRules) {
  ListingTree tree;
  tree.file("notes.md");
  tree.file("a/b/deep.md");
  tree.file("a/picture.png");
  tree.folder("empty");
  tree.file(".hidden/x.md");
  tree.file(".dot.md");
  tree.file("node_modules/y.md");
  tree.link("link-to-a", tree.path("a"));
  // The files are ordered by bare name (deep, link, notes, picture), which is why "a/picture.png"
  // comes last. The link is listed but its target is not walked a second time.
  EXPECT_EQ(filtered(tree, "", true),
            (Paths{"a/", "a/b/", "empty/", "a/b/deep.md", "link-to-a", "notes.md", "a/picture.png"}));
  // A query is matched as without it.
  EXPECT_EQ(filtered(tree, "DEEP", true), filtered(tree, "DEEP"));
  // The depth limit holds too: nothing inside a folder 13 levels down.
  std::string chain = "d";
  // The chain starts one folder deep and gains twelve more, making 13. Cutting the last two
  // characters ("/d") gives the folder at depth 12, whose file is still found; the 13th folder is
  // listed but not opened.
  for (int depth = 2; depth <= 13; ++depth) chain += "/d";
  tree.file(chain + "/never.md");
  tree.file(chain.substr(0, chain.size() - 2) + "/last.md");
  const Paths deep = filtered(tree, "", true);
  EXPECT_EQ(std::count(deep.begin(), deep.end(), chain + "/"), 1);
  EXPECT_EQ(std::count(deep.begin(), deep.end(), chain.substr(0, chain.size() - 2) + "/last.md"), 1);
  EXPECT_EQ(std::count(deep.begin(), deep.end(), chain + "/never.md"), 0);
}

TEST(ListFilteredTest, MatchesIgnoringCaseIncludingCyrillic) {
  ListingTree tree;
  tree.file("notes.md");
  tree.file("README.md");
  tree.file("other.txt");
  tree.file("План.md");
  // Cyrillic lower-case forms sort after Latin ones.
  EXPECT_EQ(filtered(tree, "MD"), (Paths{"notes.md", "README.md", "План.md"}));
  EXPECT_EQ(filtered(tree, "ПЛАН"), Paths{"План.md"});
}

TEST(ListFilteredTest, ListsTheFoldersOnTheWayFoldersFirst) {
  ListingTree tree;
  tree.file("a/b/c.md");
  tree.file("a/b/other.txt");
  tree.file("a/unrelated.txt");
  tree.file("zz.md");
  tree.folder("empty");
  // "a/" and "a/b/" do not match ".md" themselves and are listed only because c.md lies below
  // them; "empty" leads to no match and is left out.
  EXPECT_EQ(filtered(tree, ".md"), (Paths{"a/", "a/b/", "a/b/c.md", "zz.md"}));
}

TEST(ListFilteredTest, MatchingFolderIsListedWithoutItsContents) {
  ListingTree tree;
  tree.file("plans/inside.txt");
  tree.file("plans/deeper/x.txt");
  // A match on a folder does not bring in its contents, but the walk still goes inside, as
  // plan-b.md shows below.
  EXPECT_EQ(filtered(tree, "plan"), Paths{"plans/"});
  tree.file("plans/deeper/plan-b.md");
  // Sorted by name, not by path: "deeper" before "plans".
  EXPECT_EQ(filtered(tree, "plan"), (Paths{"plans/deeper/", "plans/", "plans/deeper/plan-b.md"}));
}

TEST(ListFilteredTest, SortsTheWholeListStably) {
  ListingTree tree;
  tree.file("x/Hit.md");
  tree.file("hit.md");
  tree.file("y/hit-folder/q");
  // Files with equal lower-cased names keep the order the walk appended them in.
  const std::vector<std::string> top = tree.system_order();
  // "x/Hit.md" and "hit.md" tie once lower-cased, so their order depends on whether the walk
  // entered x before it met hit.md. That varies with the file system, so it is read from the
  // system rather than assumed.
  const bool x_before_file =
      std::find(top.begin(), top.end(), "x") < std::find(top.begin(), top.end(), "hit.md");
  const Paths files = x_before_file ? Paths{"x/Hit.md", "hit.md"} : Paths{"hit.md", "x/Hit.md"};
  EXPECT_EQ(filtered(tree, "hit"), (Paths{"y/hit-folder/", "x/", "y/", files[0], files[1]}));
}

TEST(ListFilteredTest, SkipsHiddenItemsAndNodeModulesOnly) {
  ListingTree tree;
  tree.file(".git/hit.md");
  tree.file(".hit.md");
  tree.file("node_modules/hit.md");
  tree.file("pkg/node_modules/hit.md");
  tree.file("Node_Modules/hit-a.md");
  tree.file("node_modules2/hit-b.md");
  // Only the exact name node_modules is skipped, at the top or deeper. "pkg/" is missing because
  // its single hit lies inside such a folder.
  EXPECT_EQ(filtered(tree, "hit"),
            (Paths{"Node_Modules/", "node_modules2/", "Node_Modules/hit-a.md", "node_modules2/hit-b.md"}));
}

TEST(ListFilteredTest, RootIsNeverListed) {
  ListingTree tree;
  tree.file("hit-root/hit.md");
  // The root's own name contains the query, so it would show up if the root were treated like the
  // items below it.
  const auto result = list_dir_filtered(tree.path("hit-root"), "hit");
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result.value().size(), 1u);
  EXPECT_EQ(result.value()[0].path, tree.path("hit-root") + "/hit.md");
  // A root given with a trailing slash still gives single slashes.
  const auto slashed = list_dir_filtered(tree.path("hit-root") + "/", "hit");
  ASSERT_TRUE(slashed.ok());
  EXPECT_EQ(slashed.value()[0].path, tree.path("hit-root") + "/hit.md");
}

TEST(ListFilteredTest, ReadsFoldersDownToDepthTwelve) {
  ListingTree tree;
  // a01/.../a12 is at depth 12 and is read; a13 and everything inside it are not.
  Paths expected;
  std::string chain;
  for (int depth = 1; depth <= 13; ++depth) {
    // The zero padding keeps name order equal to depth order; without it "a10" would sort before
    // "a2" and the expected list would be wrong.
    chain += std::string(depth > 1 ? "/" : "") + (depth < 10 ? "a0" : "a") + std::to_string(depth);
    if (depth <= 12) expected.push_back(chain + "/");
  }
  const std::string a12 = chain.substr(0, chain.rfind('/'));
  tree.file(chain + "/hit-inside-13.md");
  tree.file(chain + "/hit-folder-14/x");
  tree.file(a12 + "/hit-12.md");
  tree.file(a12 + "/hit-folder-13/hit-never.md");
  // This folder sits at depth 13: its name is seen while a12 is read, so it is listed, but
  // hit-never.md inside it is not reached. It follows the a.. folders by name and precedes the
  // file.
  expected.push_back(a12 + "/hit-folder-13/");
  expected.push_back(a12 + "/hit-12.md");
  EXPECT_EQ(filtered(tree, "hit"), expected);
}

TEST(ListFilteredTest, LinksAreFilesAndNeverWalked) {
  ListingTree tree;
  tree.file("real/inner-hit.md");
  tree.link("hit-link", tree.path("real"));
  // The target "." is the tree's root, so following this link would walk the same tree again.
  tree.link("loop-hit", ".");
  tree.link("self-hit", tree.path("self-hit"));
  tree.fifo("hit-pipe");
  EXPECT_EQ(filtered(tree, "hit"),
            (Paths{"real/", "hit-link", "hit-pipe", "real/inner-hit.md", "loop-hit", "self-hit"}));
}

TEST(ListFilteredTest, InvalidUtf8NamesAreMadeValid) {
  ListingTree tree;
  tree.file("d\xFF/hit\xE2\x82.md");
  // The hit inside the folder shows that the walk opens it by its real bytes, since the replaced
  // name does not exist on disk.
  EXPECT_EQ(filtered(tree, "hit"), (Paths{"d\xEF\xBF\xBD/", "d\xEF\xBF\xBD/hit\xEF\xBF\xBD.md"}));
}

TEST(ListFilteredTest, UnreadableFolderIsSkippedButItsNameCanMatch) {
  ListingTree tree;
  tree.file("hit-locked/hit.md");
  tree.file("open/locked/hit.md");
  tree.file("open/hit.md");
  tree.lock("hit-locked");
  tree.lock("open/locked");
  const std::string root = tree.root();
  const int status = test::run_unprivileged([&] {
    const auto result = list_dir_filtered(root, "hit");
    // Different codes tell a wrong count (1) from wrong paths (2). "open/locked" is not among the
    // three: its name does not match and the hit inside cannot be read.
    if (!result.ok() || result.value().size() != 3) return 1;
    const auto& e = result.value();
    return e[0].path == root + "/hit-locked" && e[1].path == root + "/open" &&
                   e[2].path == root + "/open/hit.md"
               ? 0
               : 2;
  });
  EXPECT_EQ(status, 0);
  // An unreadable root gives an empty list, not a failure.
  tree.lock("open");
  const std::string open = tree.path("open");
  EXPECT_EQ(test::run_unprivileged([&] {
              const auto result = list_dir_filtered(open, "hit");
              return result.ok() && result.value().empty() ? 0 : 1;
            }),
            0);
}

TEST(ListFilteredTest, RootMustBeAnExistingFolder) {
  ListingTree tree;
  tree.file("a.md");
  tree.folder("real");
  tree.file("real/hit.md");
  tree.link("linked", tree.path("real"));
  // All three causes share one message, unlike list_dir, which reports the system error. For the
  // empty root it reads "Cannot search : not a directory".
  for (const std::string& root : {tree.path("a.md"), tree.path("missing"), std::string()}) {
    const auto result = list_dir_filtered(root, "hit");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Cannot search " + root + ": not a directory");
  }
  // Even with an empty query the root is checked first.
  EXPECT_FALSE(list_dir_filtered(tree.path("a.md"), "").ok());
  // A link to a folder is a valid root and is followed.
  const auto linked = list_dir_filtered(tree.path("linked"), "hit");
  ASSERT_TRUE(linked.ok());
  ASSERT_EQ(linked.value().size(), 1u);
  // The path keeps the link's name as given instead of the folder it points to.
  EXPECT_EQ(linked.value()[0].path, tree.path("linked") + "/hit.md");
}

}  // namespace
}  // namespace quiltpad
