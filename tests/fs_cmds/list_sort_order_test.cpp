/*
 * Checks the order sort_entries gives a listing by flattening the sorted entries to names, with a
 * slash after each folder, and comparing whole lists. The cases fix three rules: folders come
 * before files, names compare by their lower-cased bytes, and names that are equal once
 * lower-cased keep their input order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs_cmds/sort_order.h"

namespace quiltpad {
namespace {

// Takes the entries by value because sort_entries reorders its argument in place; the tests can
// then pass a braced temporary.
std::vector<std::string> sorted_names(std::vector<Entry> entries) {
  sort_entries(entries);
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const Entry& e : entries) names.push_back(e.name + (e.is_dir ? "/" : ""));
  return names;
}

Entry file(const std::string& name) { return {name, "/n/" + name, false}; }
Entry dir(const std::string& name) { return {name, "/n/" + name, true}; }

TEST(SortOrderTest, FoldersFirstThenNamesIgnoringCase) {
  EXPECT_EQ(sorted_names({file("B.md"), file("a.md"), dir("C"), dir("b")}),
            (std::vector<std::string>{"b/", "C/", "a.md", "B.md"}));
}

TEST(SortOrderTest, LowerCasedNamesCompareByteByByte) {
  // "_" (0x5F) is below "z" but above "Z"; digits are below letters; non-ASCII
  // lower-case forms sort after ASCII, and ё (U+0451) after я (U+044F).
  EXPECT_EQ(sorted_names({file("Zeta"), file("_draft"), file("2024"), file("École"), file("ecole")}),
            (std::vector<std::string>{"2024", "_draft", "ecole", "Zeta", "École"}));
  EXPECT_EQ(sorted_names({file("Ёж"), file("Яб"), file("ар")}), (std::vector<std::string>{"ар", "Яб", "Ёж"}));
}

TEST(SortOrderTest, EqualLowerCaseNamesKeepTheirOrder) {
  EXPECT_EQ(sorted_names({file("Read.md"), file("read.md"), file("READ.md"), file("a")}),
            (std::vector<std::string>{"a", "Read.md", "read.md", "READ.md"}));
  // The same three names in reverse must come out in reverse, which shows that the order is the
  // input's and not a tie-break on the original case.
  EXPECT_EQ(sorted_names({file("READ.md"), file("read.md"), file("Read.md")}),
            (std::vector<std::string>{"READ.md", "read.md", "Read.md"}));
}

TEST(SortOrderTest, KeepsPathsWithTheirEntries) {
  std::vector<Entry> entries = {{"b", "/x/b", false}, {"a", "/y/a", true}};
  sort_entries(entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, "/y/a");
  EXPECT_TRUE(entries[0].is_dir);
  EXPECT_EQ(entries[1].path, "/x/b");
}

}  // namespace
}  // namespace quiltpad
