#include "fs_cmds/query_prefilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs_cmds/lower_case.h"

namespace quiltpad {
namespace {

bool may_match(const std::string& query, const std::string& content, bool case_sensitive = false) {
  return QueryPrefilter(case_sensitive ? query : lower_case(query), case_sensitive).may_match(content);
}

TEST(SearchPrefilterTest, CaseSensitiveNeedsTheQueryItself) {
  EXPECT_TRUE(may_match("plan", "a plan\n", true));
  EXPECT_FALSE(may_match("plan", "a PLAN\n", true));
  EXPECT_FALSE(may_match("plan", "pla\nn", true));
}

TEST(SearchPrefilterTest, IgnoringCaseKeepsEveryFileThatCanMatch) {
  struct Case {
    std::string query;
    std::string content;
  };
  const Case cases[] = {
      {"quokka", "QUOKKA"},
      {"quokka", "QUO\u212A\u212AA"},  // the Kelvin sign lower-cases to k
      {"ki", "K\u0130"},               // İ lower-cases to i and a dot above
      {"выдра", "ВЫДРА"},
      {"ΟΔΟΣ", "οδος"},
      {"οδος", "ΟΔΟΣ"},
      {"ς", "ΑΣ"},
      {"Ⅳ", "ⅳ"},
      {"ⅳ", "Ⅳ"},
      {"2024-01", "2024-01"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(may_match(c.query, c.content)) << c.query << " in " << c.content;
    // The full search agrees that these match.
    EXPECT_NE(lower_case(c.content).find(lower_case(c.query)), std::string::npos) << c.query;
  }
}

TEST(SearchPrefilterTest, IgnoringCaseRulesOutFilesWithoutTheRarestPairOfLetters) {
  EXPECT_FALSE(may_match("quokka", "the plan of the day\nзаметка\n"));
  EXPECT_FALSE(may_match("выдра", "водная дорога\n"));
  // Each letter of the pair alone is not enough; the pair in any case is.
  EXPECT_FALSE(may_match("выдра", "мы дома\n"));
  EXPECT_TRUE(may_match("выдра", "ЫД\n"));
  // A quick test only: the pair lets a file through that does not match.
  EXPECT_TRUE(may_match("выдра", "выдумка\n"));
  // One letter has no pair.
  EXPECT_TRUE(may_match("ж", "Ж\n"));
  EXPECT_FALSE(may_match("ж", "з\n"));
}

// Every string of up to `length` characters drawn from `alphabet`.
std::vector<std::string> strings_of(const std::vector<std::string>& alphabet, size_t length) {
  std::vector<std::string> out{""};
  for (size_t begin = 0, n = 0; n < length; ++n) {
    const size_t end = out.size();
    for (size_t i = begin; i < end; ++i) {
      for (const std::string& c : alphabet) out.push_back(out[i] + c);
    }
    begin = end;
  }
  return out;
}

TEST(SearchPrefilterTest, NeverRulesOutAFileTheFullSearchMatches) {
  // Letters whose lower-case forms are other letters, longer, or depend on their neighbours.
  const std::vector<std::string> alphabet = {"a",      "K",      "\u212A", "\u0130", "i", "\u0307",
                                             "\u03A3", "\u03C2", "\u0414", "\u0434", " "};
  const std::vector<std::string> texts = strings_of(alphabet, 3);
  size_t matched = 0;
  for (const std::string& query : strings_of(alphabet, 2)) {
    const std::string needle = lower_case(query);
    if (needle.empty()) continue;
    const QueryPrefilter prefilter(needle, false);
    for (const std::string& text : texts) {
      if (lower_case(text).find(needle) == std::string::npos) continue;
      ++matched;
      ASSERT_TRUE(prefilter.may_match(text)) << "query " << query << " text " << text;
    }
  }
  EXPECT_GT(matched, 1000u);
}

TEST(SearchPrefilterTest, AnchoredSearchFindsThePartAnywhere) {
  const std::vector<std::string> texts = strings_of({"a", "b", "ab", "\xD0\xB4"}, 4);
  for (const std::string part : {"a", "ab", "ba", "aab", "\xD0\xB4",
                                 "b\xD0\xB4"
                                 "a"}) {
    for (size_t anchor = 0; anchor < part.size(); ++anchor) {
      for (const std::string& text : texts) {
        ASSERT_EQ(contains_anchored(text, part, anchor), text.find(part) != std::string::npos)
            << part << " at " << anchor << " in " << text;
      }
    }
  }
}

TEST(SearchPrefilterTest, FoldedNeedleFilterIsExact) {
  const std::vector<std::string> alphabet = {"q", "Q", "u", "U", "-", "\xD0", "\x9F"};
  const std::vector<std::string> texts = strings_of(alphabet, 4);
  for (const char* needle : {"q", "qu", "uq", "quq", "u-q", "-", "qqqq", "quuuq"}) {
    const FoldedNeedleFilter filter(needle);
    for (const std::string& text : texts) {
      std::string folded;
      fold_ascii(text, folded);
      ASSERT_EQ(filter.holds(text), folded.find(needle) != std::string::npos) << needle << " in " << text;
    }
  }
}

}  // namespace
}  // namespace quiltpad
