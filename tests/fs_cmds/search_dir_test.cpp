/*
 * Checks the text search over a folder of Markdown files: which files are read, which lines match,
 * in what order hits come and when the search stops. Each test builds a small tree on disk, and
 * most run the search through one helper that turns hits into short strings relative to the root.
 * Hits follow the order in which the system lists folders, so tests either sort them first or
 * compare them with a plain recursive walk of the same tree. The search stops at 500 hits, and
 * that cut has to fall at the same place however the work is spread over threads.
 */
#include "fs_cmds/search_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/scratch.h"
#include "fs_cmds/listing_tree.h"

namespace quiltpad {
namespace {

using testing::ListingTree;

// "relative/path:line_no:line" for each hit.
using Hits = std::vector<std::string>;

// Runs a search that is expected to succeed. A failure is recorded and gives an empty list, with
// *truncated left as the caller set it.
Hits searched(const ListingTree& tree, const std::string& query, bool case_sensitive = false,
              bool* truncated = nullptr) {
  auto result = search_dir(tree.root(), query, case_sensitive);
  EXPECT_TRUE(result.ok()) << result.error();
  Hits hits;
  if (!result.ok()) return hits;
  if (truncated != nullptr) *truncated = result.value().truncated;
  for (const SearchHit& h : result.value().hits) {
    EXPECT_EQ(h.path.rfind(tree.root() + "/", 0), 0u) << h.path;
    hits.push_back(h.path.substr(tree.root().size() + 1) + ":" + std::to_string(h.line_no) + ":" + h.line);
  }
  return hits;
}

TEST(SearchDirTest, EmptyQueryFindsNothing) {
  ListingTree tree;
  tree.file("a.md", "anything\n");
  // Starts as true, so the check below fails if the search leaves the flag unset.
  bool truncated = true;
  EXPECT_EQ(searched(tree, "", false, &truncated), Hits{});
  EXPECT_FALSE(truncated);
  EXPECT_EQ(searched(tree, "", true), Hits{});
}

TEST(SearchDirTest, SearchesOnlyMarkdownFileNamesInAnyCase) {
  ListingTree tree;
  for (const char* name :
       {"README.MD", "Notes.Markdown", "notes.txt", "notes.mdx", "md", "x.md.bak", "plain.md"}) {
    tree.file(name, "word\n");
  }
  // The literal is split after \xAA because D is a hex digit too: in one piece the escape would
  // swallow it and the name would be wrong.
  tree.file(
      "K.MAR\xE2\x84\xAA"
      "DOWN",
      "word\n");  // a Kelvin sign lower-cases to "k"
  // The names left out show the rule: "md" has no dot, and "x.md.bak" and "notes.mdx" merely
  // contain the extension.
  Hits hits = searched(tree, "word");
  std::sort(hits.begin(), hits.end());
  EXPECT_EQ(hits, (Hits{"K.MAR\xE2\x84\xAA"
                        "DOWN:1:word",
                        "Notes.Markdown:1:word", "README.MD:1:word", "plain.md:1:word"}));
}

TEST(SearchDirTest, FilesUpToTwoMebibytesAreSearched) {
  ListingTree tree;
  constexpr size_t kLimit = 2097152;
  const std::string head = "needle\n";
  tree.file("limit.md", head + std::string(kLimit - head.size(), 'x'));
  tree.file("over.md", head + std::string(kLimit + 1 - head.size(), 'x'));
  EXPECT_EQ(searched(tree, "needle"), Hits{"limit.md:1:needle"});
}

TEST(SearchDirTest, CaseIsIgnoredThroughLowerCaseForms) {
  ListingTree tree;
  tree.file("a.md", "PLAN: x\nplan\nnothing\nплан\n");
  EXPECT_EQ(searched(tree, "plan"), (Hits{"a.md:1:PLAN: x", "a.md:2:plan"}));
  EXPECT_EQ(searched(tree, "plan", true), Hits{"a.md:2:plan"});
  EXPECT_EQ(searched(tree, "PLAN", true), Hits{"a.md:1:PLAN: x"});
  // Lower-casing covers more than ASCII, and it applies to the query as well as to the line. The
  // hit still shows the line as it is in the file.
  EXPECT_EQ(searched(tree, "ПЛАН"), Hits{"a.md:4:план"});
  EXPECT_EQ(searched(tree, "ПЛАН", true), Hits{});
}

TEST(SearchDirTest, LatinQueriesMeetEveryCharacterThatLowerCasesIntoThem) {
  ListingTree tree;
  tree.file("kelvin.md", "\u212AUMQUAT\nkumquat\nKUMQUAT pie\n");  // a Kelvin sign first
  tree.file("dotted.md", "X\u0130Y\nxiy\n");                       // İ lower-cases to i and a dot
  tree.file("plain.md", "KumQuat\n\u0130stanbul\n");
  Hits hits = searched(tree, "kumquat");
  std::sort(hits.begin(), hits.end());
  EXPECT_EQ(hits, (Hits{"kelvin.md:1:\u212AUMQUAT", "kelvin.md:2:kumquat", "kelvin.md:3:KUMQUAT pie",
                        "plain.md:1:KumQuat"}));
  EXPECT_EQ(searched(tree, "XI"), (Hits{"dotted.md:1:X\u0130Y", "dotted.md:2:xiy"}));
  // The dot stays between the i and what follows.
  EXPECT_EQ(searched(tree, "istanbul"), Hits{});
  EXPECT_EQ(searched(tree, "xiy"), Hits{"dotted.md:2:xiy"});
}

TEST(SearchDirTest, LinesKeepTheirTextAndNumbers) {
  ListingTree tree;
  tree.file("crlf.md", "first x\r\n\r\n  third x x x  \r\nfourth\r\n");
  // The CR goes with the line end, while spaces at both ends stay. The empty second line is
  // counted, and three matches in one line give one hit.
  EXPECT_EQ(searched(tree, "x"), (Hits{"crlf.md:1:first x", "crlf.md:3:  third x x x  "}));
}

TEST(SearchDirTest, StopsAtFiveHundredHits) {
  ListingTree tree;
  std::string many;
  for (int i = 1; i <= 600; ++i) many += "hit " + std::to_string(i) + "\n";
  tree.file("many.md", many);
  bool truncated = false;
  Hits hits = searched(tree, "hit", false, &truncated);
  ASSERT_EQ(hits.size(), 500u);
  EXPECT_TRUE(truncated);
  EXPECT_EQ(hits.back(), "many.md:500:hit 500");
}

TEST(SearchDirTest, TruncatedExactlyWhenFiveHundredAreCollected) {
  for (const int count : {499, 500}) {
    ListingTree tree;
    std::string text;
    for (int i = 0; i < count; ++i) text += "hit\n";
    tree.file("a.md", text);
    // Starting from the wrong value makes an unset flag fail in both rounds. With exactly 500 hits
    // the flag is true although nothing was left out: it tells that the limit was reached, not
    // that more exists.
    bool truncated = count == 499;  // the opposite of what is expected
    EXPECT_EQ(searched(tree, "hit", false, &truncated).size(), static_cast<size_t>(count));
    EXPECT_EQ(truncated, count == 500);
  }
}

// The hits a one-by-one walk in the system's order gives when every Markdown file
// holds "hit in {path}" on line 1 and "hit again" on line 3.
Hits walk_order_hits(const ListingTree& tree, const std::string& folder = "") {
  Hits expected;
  // Names are taken in the system's order without sorting, and a folder's hits are inserted at the
  // place where the folder is listed, which makes the walk depth-first.
  for (const std::string& name : tree.system_order(folder)) {
    const std::string rel = folder.empty() ? name : std::string(folder).append("/").append(name);
    if (name.ends_with(".md")) {
      expected.push_back(std::string(rel).append(":1:hit in ").append(rel));
      expected.push_back(rel + ":3:hit again");
    } else {
      // Whatever does not end in .md is taken for a folder, so this helper suits only trees made
      // of folders and .md files.
      for (std::string& hit : walk_order_hits(tree, rel)) expected.push_back(std::move(hit));
    }
  }
  return expected;
}

void two_hit_file(const ListingTree& tree, const std::string& rel) {
  tree.file(rel, "hit in " + rel + "\nno\nhit again\n");
}

TEST(SearchDirTest, HitsFollowTheWalkDepthFirstInSystemOrder) {
  ListingTree tree;
  for (const char* name : {"m.md", "sub/one.md", "sub/deeper/two.md", "z.md", "a.md", "other/three.md"}) {
    two_hit_file(tree, name);
  }
  const Hits expected = walk_order_hits(tree);
  ASSERT_EQ(expected.size(), 12u);
  EXPECT_EQ(searched(tree, "hit"), expected);
  // The 500th hit ends the walk: with the limit reached in the first file, no other file is searched.
  const std::string first = expected[0].substr(0, expected[0].find(':'));
  std::string many;
  for (int i = 0; i < 600; ++i) many += "hit\n";
  // Gives the file listed first 600 matching lines, so the limit is reached before a second file
  // can add a hit.
  tree.file(first, many);
  const Hits limited = searched(tree, "hit");
  ASSERT_EQ(limited.size(), 500u);
  EXPECT_EQ(limited.back(), first + ":500:hit");
}

TEST(SearchDirTest, ManyFilesKeepTheWalkOrderAndStopAtTheSameHit) {
  ListingTree tree;
  // Enough files for the search to spread them over several threads.
  for (int f = 0; f < 30; ++f) {
    for (int n = 0; n < 12; ++n)
      two_hit_file(tree, "f" + std::to_string(f) + "/n" + std::to_string(n) + ".md");
  }
  for (int n = 0; n < 20; ++n) two_hit_file(tree, "top" + std::to_string(n) + ".md");
  const Hits all = walk_order_hits(tree);
  // 30 folders of 12 files and 20 files at the top make 380 files with two hits each, 760 in all.
  ASSERT_EQ(all.size(), 760u);
  const Hits first500(all.begin(), all.begin() + 500);
  // Threads may finish in a different order from run to run, so the same search is repeated. The
  // result must still be the first 500 hits of the walk, not the first 500 found.
  for (int run = 0; run < 5; ++run) {
    bool truncated = false;
    EXPECT_EQ(searched(tree, "hit", false, &truncated), first500);
    EXPECT_TRUE(truncated);
  }
  // Under the limit every hit comes back, in order.
  bool truncated = true;
  const Hits again = searched(tree, "again", true, &truncated);
  Hits expected;
  for (const std::string& hit : all) {
    if (hit.ends_with(":hit again")) expected.push_back(hit);
  }
  EXPECT_EQ(again, expected);
  EXPECT_FALSE(truncated);
}

TEST(SearchDirTest, SkipsHiddenItemsNodeModulesAndDeepFolders) {
  ListingTree tree;
  tree.file(".git/hit.md", "hit\n");
  tree.file(".hidden.md", "hit\n");
  tree.file("node_modules/pkg/hit.md", "hit\n");
  tree.file("Node_Modules/hit.md", "hit\n");
  std::string chain;
  // Builds d1/d2/.../d13, a chain of 13 nested folders. Cutting at the last slash below gives the
  // folder d12, the deepest one whose files are still searched.
  for (int depth = 1; depth <= 13; ++depth) chain += (depth > 1 ? "/d" : "d") + std::to_string(depth);
  tree.file(chain + "/at-13.md", "hit\n");
  tree.file(chain.substr(0, chain.rfind('/')) + "/at-12.md", "hit\n");
  Hits hits = searched(tree, "hit");
  std::sort(hits.begin(), hits.end());
  // The name node_modules is compared with its case, so Node_Modules is an ordinary folder and is
  // searched.
  EXPECT_EQ(hits, (Hits{"Node_Modules/hit.md:1:hit", chain.substr(0, chain.rfind('/')) + "/at-12.md:1:hit"}));
}

TEST(SearchDirTest, SkipsFilesThatAreNotUtf8) {
  ListingTree tree;
  tree.file("bad.md", "hit\n\xFF\xFE\n");
  // A NUL byte is valid UTF-8, so this file counts as text. The length 9 keeps the bytes after the
  // NUL, as 17 does in the expected hit: 9 for "nul.md:1:" and 8 for the line.
  tree.file("nul.md", std::string("hit\0here\n", 9));
  tree.file("good.md", "hit\n");
  Hits hits = searched(tree, "hit");
  std::sort(hits.begin(), hits.end());
  EXPECT_EQ(hits, (Hits{"good.md:1:hit", std::string("nul.md:1:hit\0here", 17)}));
  EXPECT_EQ(searched(tree, "hit", true).size(), 2u);
}

TEST(SearchDirTest, InvalidUtf8NamesAreMadeValidInPaths) {
  ListingTree tree;
  tree.file("d\xFF/n\xE2\x82.md", "hit\n");
  // The lone \xFF becomes one replacement character, and the cut-off sequence \xE2\x82 becomes one
  // as well, not two.
  EXPECT_EQ(searched(tree, "hit"), Hits{"d\xEF\xBF\xBD/n\xEF\xBF\xBD.md:1:hit"});
}

TEST(SearchDirTest, LinksAndSpecialFilesNeverHangTheWalk) {
  ListingTree tree;
  tree.file("real/target.md", "hit\n");
  // Not a Markdown name, so it can be reached only through the link big.md. The link itself is
  // tiny, while the target is 4 bytes over the limit.
  tree.file("big.txt", "hit\n" + std::string(2097152, 'x'));
  tree.link("linked.md", tree.path("real/target.md"));  // followed for reading
  tree.link("folder-link", tree.path("real"));          // not walked
  tree.link("loop.md", tree.path("loop.md"));
  tree.link("parent", "..");
  // An endless device: reading it to its end would not finish.
  tree.link("zero.md", "/dev/zero");
  tree.link("big.md", tree.path("big.txt"));  // the limit holds for what is read
  // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody does
  // here.
  tree.fifo("pipe.md");
  tree.link("pipe-link.md", tree.path("pipe.md"));
  Hits hits = searched(tree, "hit");
  std::sort(hits.begin(), hits.end());
  // The target is reported twice, under its own path and under the link's path.
  EXPECT_EQ(hits, (Hits{"linked.md:1:hit", "real/target.md:1:hit"}));
}

TEST(SearchDirTest, UnreadableFilesAndFoldersAreSkipped) {
  ListingTree tree;
  tree.file("locked/hit.md", "hit\n");
  tree.file("secret.md", "hit\n");
  tree.file("open.md", "hit\n");
  tree.lock("locked");
  chmod(tree.path("secret.md").c_str(), 0);
  const std::string root = tree.root();
  // Root could read the locked items, so the search runs unprivileged. It must still succeed and
  // return the one readable file.
  EXPECT_EQ(test::run_unprivileged([&] {
              const auto result = search_dir(root, "hit", false);
              return result.ok() && result.value().hits.size() == 1 &&
                             result.value().hits[0].path == root + "/open.md"
                         ? 0
                         : 1;
            }),
            0);
}

TEST(SearchDirTest, RootMustBeAnExistingFolder) {
  ListingTree tree;
  tree.file("a.md", "hit\n");
  // This link lies inside the folder it points to. Given as the root it is followed, but met
  // during the walk it is not, so a.md is found once.
  tree.link("linked", tree.root());
  for (const std::string& root : {tree.path("a.md"), tree.path("missing"), std::string()}) {
    const auto result = search_dir(root, "hit", false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Cannot search " + root + ": not a directory");
  }
  // An empty query finds nothing, yet the root is still checked first.
  EXPECT_FALSE(search_dir(tree.path("a.md"), "", false).ok());
  const auto linked = search_dir(tree.path("linked") + "/", "hit", true);
  ASSERT_TRUE(linked.ok());
  ASSERT_EQ(linked.value().hits.size(), 1u);
  // The slash at the end of the given root is not doubled in the hit's path, and the link is not
  // replaced by its target.
  EXPECT_EQ(linked.value().hits[0].path, tree.path("linked") + "/a.md");
}

TEST(SearchDirTest, ResultSerialisesWithKeysInOrder) {
  SearchResult result;
  result.hits.push_back({"/n/a.md", 3, "a line"});
  // ordered_json keeps keys in the order of insertion, where the plain json type would sort them
  // and put "line" before "path".
  EXPECT_EQ(nlohmann::ordered_json(result).dump(),
            R"({"hits":[{"path":"/n/a.md","line_no":3,"line":"a line"}],"truncated":false})");
  EXPECT_EQ(nlohmann::ordered_json(result)["hits"][0]["line_no"], 3);
}

}  // namespace
}  // namespace quiltpad
