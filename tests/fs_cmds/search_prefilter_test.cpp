#include "fs_cmds/query_prefilter.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(SearchPrefilterTest, IgnoringCaseRulesOutFilesWithoutTheRarestLetter) {
  EXPECT_FALSE(may_match("quokka", "the plan of the day\nзаметка\n"));
  EXPECT_FALSE(may_match("выдра", "водная дорога\n"));
  // A quick test only: the rarest letter alone lets a file through.
  EXPECT_TRUE(may_match("выдра", "мы\n"));
}

}  // namespace
}  // namespace quiltpad
