/*
 * Checks two steps that come before pandoc runs: building its argument list and working out where
 * the program lies. Both are driven by tables of inputs and expected results, with no file created
 * and no program started.
 */
#include "export/pandoc_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quiltpad {
namespace {

using Args = std::vector<std::string>;

TEST(BuildPandocArgs, AlwaysEightElementsInOrderWithTheFormatUnchanged) {
  struct Case {
    std::string format, input, out;
    Args expected;
  };
  // Format, output and input land at positions 3, 6 and 7, counted from 0, and each stays one
  // element even with spaces inside. In "/o/\xc3(.rtf" the stray byte becomes U+FFFD while the
  // bracket after it survives.
  const Case cases[] = {
      {"docx",
       "/tmp/quiltpad-exportAb12Cd.md",
       "/home/u/Report.docx",
       {"-f", "gfm+tex_math_dollars", "-t", "docx", "-s", "-o", "/home/u/Report.docx",
        "/tmp/quiltpad-exportAb12Cd.md"}},
      // Nothing is split, quoted or checked against a list.
      {"odt --lua-filter=x.lua",
       "/t/in put.md",
       "/o/a b; rm -rf ~.odt",
       {"-f", "gfm+tex_math_dollars", "-t", "odt --lua-filter=x.lua", "-s", "-o", "/o/a b; rm -rf ~.odt",
        "/t/in put.md"}},
      {"", "", "", {"-f", "gfm+tex_math_dollars", "-t", "", "-s", "-o", "", ""}},
      // Paths that are not valid UTF-8 become text with U+FFFD.
      {"rtf",
       "/tmp/\xff.md",
       "/o/\xc3(.rtf",
       {"-f", "gfm+tex_math_dollars", "-t", "rtf", "-s", "-o", "/o/\xEF\xBF\xBD(.rtf",
        "/tmp/\xEF\xBF\xBD.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(build_pandoc_args(c.format, c.input, c.out), c.expected);
  }
}

TEST(LocatePandoc, BesideTheProgramOrBesideItsDepsFolder) {
  struct Case {
    const char* executable;
    const char* expected;
  };
  // Only a direct parent named exactly deps is skipped; deps2, or deps further up, changes
  // nothing.
  const Case cases[] = {
      {"/usr/bin/quiltpad", "/usr/bin/pandoc"},
      {"/work/build/deps/quiltpad", "/work/build/pandoc"},
      {"/opt/deps2/quiltpad", "/opt/deps2/pandoc"},
      {"/opt/deps/x/quiltpad", "/opt/deps/x/pandoc"},
      {"/quiltpad", "/pandoc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    const auto found = locate_pandoc(c.executable);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(found.value(), c.expected);
  }
}

TEST(LocatePandoc, NoFolderMeansNoLocation) {
  // "/usr/bin/" ends in a slash and names no program, so it fails like the other two.
  for (const char* executable : {"", "quiltpad", "/usr/bin/"}) {
    SCOPED_TRACE(executable);
    EXPECT_FALSE(locate_pandoc(executable).ok());
  }
}

}  // namespace
}  // namespace quiltpad
