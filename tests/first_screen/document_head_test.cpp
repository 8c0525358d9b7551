/*
 * Checks how much of a file's beginning read_document_head gives back for a limit counted in
 * bytes. A table of small files is run through one parameterised test, which compares the text
 * returned and the flag saying whether that text is the whole file. Separate checks cover files
 * that give no head at all and the size at which a file becomes too large to ask about.
 */
#include "first_screen/document_head.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/scratch.h"

namespace quiltpad {
namespace {

using test::ScratchDir;
using test::write_file;

struct HeadCase {
  const char* name;
  std::string bytes;
  // Counted in bytes, so it may fall inside a character, which is then left out whole: "a€!" cut
  // at 3 covers "a" and two of the three bytes of "€", and gives "a".
  std::size_t limit;
  std::string text;
  bool complete;
};

class DocumentHeadCases : public ::testing::TestWithParam<HeadCase> {};

TEST_P(DocumentHeadCases, ReadsWholeCharactersUpToTheLimit) {
  const HeadCase& c = GetParam();
  ScratchDir dir;
  write_file(dir / "note.md", c.bytes);
  const auto head = read_document_head(dir / "note.md", c.limit);
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->text, c.text);
  EXPECT_EQ(head->complete, c.complete);
}

// "д" is two bytes, "€" three, "😀" four.
INSTANTIATE_TEST_SUITE_P(
    Heads, DocumentHeadCases,
    ::testing::Values(HeadCase{"short_file_whole", "# Title\n\ntext\n", 64, "# Title\n\ntext\n", true},
                      HeadCase{"exactly_the_limit", "abcd", 4, "abcd", true},
                      HeadCase{"one_byte_over", "abcde", 4, "abcd", false},
                      HeadCase{"empty_file", "", 16, "", true},
                      HeadCase{"cut_inside_two_bytes", "ab\xD0\xB4", 3, "ab", false},
                      HeadCase{"cut_after_two_bytes", "ab\xD0\xB4z", 4, "ab\xD0\xB4", false},
                      HeadCase{"cut_inside_three_bytes", "a\xE2\x82\xAC!", 3, "a", false},
                      HeadCase{"cut_inside_four_bytes", "a\xF0\x9F\x98\x80!", 4, "a", false},
                      HeadCase{"four_bytes_whole", "a\xF0\x9F\x98\x80!", 5, "a\xF0\x9F\x98\x80", false}),
    [](const ::testing::TestParamInfo<HeadCase>& param) { return std::string(param.param.name); });

TEST(DocumentHead, ShowsNothingOfWhatTheEditorWouldNotOpenAtOnce) {
  ScratchDir dir;
  // The explicit length keeps the NUL, at which a plain literal would end after "PNG".
  write_file(dir / "binary.md", std::string("PNG\0\x01\x02", 6));
  write_file(dir / "latin1.md", "caf\xE9 au lait\n");
  EXPECT_FALSE(read_document_head(dir / "binary.md").has_value());
  EXPECT_FALSE(read_document_head(dir / "latin1.md").has_value());
  EXPECT_FALSE(read_document_head(dir / "missing.md").has_value());
  EXPECT_FALSE(read_document_head(dir.path()).has_value());
  // A file asked about before it is opened shows nothing before the answer.
  write_file(dir / "huge.md", std::string(kHeadDocumentLimit + 1, 'a'));
  EXPECT_FALSE(read_document_head(dir / "huge.md").has_value());
  // Exactly at the limit a head is still given, cut to kHeadBytes; one byte more gives none.
  write_file(dir / "big.md", std::string(kHeadDocumentLimit, 'a'));
  EXPECT_EQ(read_document_head(dir / "big.md")->text.size(), kHeadBytes);
}

}  // namespace
}  // namespace quiltpad
