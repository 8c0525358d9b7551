/*
 * Checks the line search on short literal texts. Most cases go through hits_in, which prepares
 * haystack and needle, runs find_line_hits and reduces the hits to pairs of line number and text,
 * so that an expectation reads as a short list. The last test also calls find_line_hits directly,
 * because it needs a vector that already holds hits.
 */
#include "fs_cmds/line_hits.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fs_cmds/lower_case.h"

namespace quiltpad {
namespace {

using Lines = std::vector<std::pair<uint64_t, std::string>>;

Lines hits_in(const std::string& text, const std::string& needle, bool ignore_case = false,
              size_t limit = 500) {
  std::vector<SearchHit> hits;
  // Matches are looked for in the haystack but reported from the original text. Text and needle
  // must be lowered together, or a capital on either side would prevent a match.
  const std::string haystack = ignore_case ? lower_case(text) : text;
  find_line_hits(text, haystack, ignore_case ? lower_case(needle) : needle, "/n/f.md", limit, hits);
  Lines lines;
  for (const SearchHit& h : hits) {
    EXPECT_EQ(h.path, "/n/f.md");
    lines.emplace_back(h.line_no, h.line);
  }
  return lines;
}

TEST(SearchLinesTest, NumbersLinesFromOneCountingEmptyOnes) {
  EXPECT_EQ(hits_in("x\n\nx\n", "x"), (Lines{{1, "x"}, {3, "x"}}));
  EXPECT_EQ(hits_in("\n\n\nlast x", "x"), (Lines{{4, "last x"}}));
  EXPECT_EQ(hits_in("a\nb\n", "c"), Lines{});
  EXPECT_EQ(hits_in("", "c"), Lines{});
}

TEST(SearchLinesTest, OneHitPerLineHoweverOftenItMatches) {
  EXPECT_EQ(hits_in("plan plan plan\nno\nplanplan", "plan"), (Lines{{1, "plan plan plan"}, {3, "planplan"}}));
  // The needle fits at offsets 0, 1 and 2, overlapping, and still gives one hit.
  EXPECT_EQ(hits_in("aaaa\n", "aa"), (Lines{{1, "aaaa"}}));
}

TEST(SearchLinesTest, CarriageReturnBeforeLineFeedIsNotPartOfTheLine) {
  EXPECT_EQ(hits_in("one x\r\ntwo\r\nthree x\r\n", "x"), (Lines{{1, "one x"}, {3, "three x"}}));
  // Only a carriage return right before a line feed goes; others are text.
  EXPECT_EQ(hits_in("a\rx\nlast x\r", "x"), (Lines{{1, "a\rx"}, {2, "last x\r"}}));
  // The needle occurs in the raw bytes, but its carriage return belongs to the line end, so no
  // line holds it.
  EXPECT_EQ(hits_in("x\r\n", "x\r"), Lines{});
  EXPECT_EQ(hits_in("a\rb\r\n", "\r"), (Lines{{1, "a\rb"}}));
  EXPECT_EQ(hits_in("tail\r", "\r"), (Lines{{1, "tail\r"}}));
}

TEST(SearchLinesTest, QueryNeverMatchesAcrossLines) {
  EXPECT_EQ(hits_in("ab\ncd\n", "b\nc"), Lines{});
  EXPECT_EQ(hits_in("ab\r\ncd\n", "b\r\nc"), Lines{});
  // A line whose only occurrence crosses its end is passed; the next line is still tested.
  EXPECT_EQ(hits_in("xa\nab\n", "a\na"), Lines{});
  EXPECT_EQ(hits_in("xab\nab ab\n", "ab"), (Lines{{1, "xab"}, {2, "ab ab"}}));
}

TEST(SearchLinesTest, IgnoringCaseReportsTheLineAsStored) {
  EXPECT_EQ(hits_in("PLAN: x\nplan\nPlAn\nplane", "plan", true),
            (Lines{{1, "PLAN: x"}, {2, "plan"}, {3, "PlAn"}, {4, "plane"}}));
  EXPECT_EQ(hits_in("PLAN: x\nplan\n", "plan"), (Lines{{2, "plan"}}));
  // Lower-case forms of another length keep the lines in step: İ is three bytes lowered.
  EXPECT_EQ(hits_in("İİİ\nSECOND\r\nȺ third", "third", true), (Lines{{3, "Ⱥ third"}}));
  EXPECT_EQ(hits_in("İİ\nSECOND\r\n", "second", true), (Lines{{2, "SECOND"}}));
  // ПЛАН ignoring case finds план.
  EXPECT_EQ(hits_in("план", "ПЛАН", true), (Lines{{1, "план"}}));
}

TEST(SearchLinesTest, StopsAtTheLimitInTheMiddleOfTheText) {
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "hit " + std::to_string(i) + "\n";
  EXPECT_EQ(hits_in(text, "hit", false, 3), (Lines{{1, "hit 1"}, {2, "hit 2"}, {3, "hit 3"}}));
  std::vector<SearchHit> hits(2);
  find_line_hits(text, text, "hit", "/n/f.md", 3, hits);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[2].line, "hit 1");
  find_line_hits(text, text, "hit", "/n/f.md", 3, hits);
  EXPECT_EQ(hits.size(), 3u);
}

}  // namespace
}  // namespace quiltpad
