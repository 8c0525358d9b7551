#include <gtest/gtest.h>

#include <string>

#include "fs_cmds/lower_case.h"
#include "fs_cmds/names.h"

namespace quiltpad {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct TextCase {
  std::string bytes;
  std::string text;
};

TEST(NameTextTest, ReplacesEachInvalidSequenceByOneReplacementCharacter) {
  const TextCase cases[] = {
      {"notes.md", "notes.md"},
      {"план.md", "план.md"},
      {"\xF0\x9F\x93\x9D", "\xF0\x9F\x93\x9D"},  // four bytes
      {"a\xFF"
       "b",
       "a" + kFffd + "b"},
      {"a\xE2\x82z", "a" + kFffd + "z"},                    // a cut-off sequence is one
      {"a\xE2\x82", "a" + kFffd},                           // also at the end
      {"\xF0\x9F\x93", kFffd},                              // three of four bytes
      {"\xC0\xAF", kFffd + kFffd},                          // overlong: two stray bytes
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // a surrogate is no prefix
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\x80\x80", kFffd + kFffd},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const TextCase& c : cases) EXPECT_EQ(name_text(c.bytes), c.text) << c.bytes;
}

TEST(JoinPathTest, PutsOneSlashBetweenFolderAndName) {
  EXPECT_EQ(join_path("/notes", "a.md"), "/notes/a.md");
  EXPECT_EQ(join_path("/notes/", "a.md"), "/notes/a.md");
  EXPECT_EQ(join_path("/", "a.md"), "/a.md");
  EXPECT_EQ(join_path("/notes//", "a.md"), "/notes//a.md");
  EXPECT_EQ(join_path("", "a.md"), "a.md");
}

TEST(SkippedNameTest, LeadingDotAndExactNodeModules) {
  EXPECT_TRUE(is_skipped_name(".git"));
  EXPECT_TRUE(is_skipped_name(".env"));
  EXPECT_TRUE(is_skipped_name("node_modules"));
  EXPECT_FALSE(is_skipped_name("Node_modules"));
  EXPECT_FALSE(is_skipped_name("node_modules2"));
  EXPECT_FALSE(is_skipped_name("a.md"));
  EXPECT_TRUE(is_hidden_name("."));
  EXPECT_FALSE(is_hidden_name("node_modules"));
}

TEST(LowerCaseTest, FullMappingIndependentOfLocale) {
  const TextCase cases[] = {
      {"README.MD", "readme.md"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{0_", "abcdefghijklmnopqrstuvwxyz@[`{0_"},  // past eight-byte steps
      {"ПЛАН", "план"},
      {"Ёлка", "ёлка"},
      {"ÉCOLE", "école"},
      {"İ", "i\xCC\x87"},  // i and a combining dot above
      {"Ⅳ", "ⅳ"},          // not a letter, yet it has a lower-case form
      {"Ⓐ", "ⓐ"},
      {"\u212A", "k"},  // the Kelvin sign
      {"ẞ", "ß"},
      {"ǅ", "ǆ"},
      {"Ⱥ", "ⱥ"},                    // two bytes grow to three
      {"\U00010400", "\U00010428"},  // Deseret, four bytes
      {"—«»", "—«»"},
      {"\xFF"
       "A",
       "\xFF"
       "a"},  // stray bytes pass unchanged
  };
  for (const TextCase& c : cases) EXPECT_EQ(lower_case(c.bytes), c.text) << c.bytes;
}

TEST(LowerCaseTest, CapitalSigmaTakesFinalFormAtTheEndOfAWord) {
  const TextCase cases[] = {
      {"ΟΔΟΣ", "οδος"},
      {"Σ", "σ"},  // no letter before it
      {"ΣΑ", "σα"},
      {"ΑΣ Β", "ας β"},
      {"ΑΣ'Β", "ασ'β"},              // an apostrophe inside a word
      {"Α\u0301Σ\r", "α\u0301ς\r"},  // a mark before it is looked past
      {"ΑΣΣΑ", "ασσα"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(lower_case(c.bytes), c.text) << c.bytes;
}

TEST(LowerCaseTest, CheckedFormRefusesInvalidUtf8) {
  std::string out;
  EXPECT_TRUE(lower_case_checked(std::string("PLAN\0x\n", 7), out));
  EXPECT_EQ(out, std::string("plan\0x\n", 7));
  EXPECT_TRUE(lower_case_checked("", out));
  EXPECT_EQ(out, "");
  for (const std::string bad : {"abc\xFF", "\xC0\x80", "\xED\xA0\x80", "x\xE2\x82", "\xF4\x90\x80\x80",
                                "long ascii run before \xC3"}) {
    EXPECT_FALSE(lower_case_checked(bad, out)) << bad;
  }
}

}  // namespace
}  // namespace quiltpad
