/*
 * Checks launch_refusal, which gives the reason a file must not be opened, or nothing when it may
 * be. The cases cover what the verdict rests on: the content, the .desktop ending and the execute
 * bits. Reasons are compared as exact text, so a change of wording has to be made here too.
 */
#include "shell/launch_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "common/scratch.h"

namespace quiltpad {
namespace {

using test::ScratchDir;
using test::write_file;

// A minimal PE header: "MZ", the offset 0x40 at 0x3C, and "PE\0\0" there.
std::string pe_bytes() {
  std::string bytes(0x48, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // The other bytes of the offset field stay zero, so it reads as 0x40 in little-endian order.
  bytes[0x3C] = 0x40;
  // The explicit length keeps the two NULs; built from the bare literal, the string would end
  // after "PE".
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  return bytes;
}

TEST(LaunchGuard, ProgramsScriptsAndLaunchersAreRefusedDocumentsAreNot) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    mode_t mode;
    std::optional<std::string> refusal;
  };
  // "MZ-words.txt" is 46 bytes long, so it ends before the offset field at 0x3C and is no program.
  // Mode 0654 has just the group's execute bit, which is enough for a refusal. A byte order mark,
  // comments and blank lines may precede "[Desktop Entry]", but other text may not. The ELF
  // literal is split because "\x7FE" would be read as one escape.
  const Case cases[] = {
      {"notes.txt", "just words\n", 0644, std::nullopt},
      {"picture.png", "\x89PNG\r\n\x1a\n rest", 0644, std::nullopt},
      {"empty.pdf", "", 0644, std::nullopt},
      {"tool",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0",
                   8),
       0644, "a program"},
      {"setup.exe", pe_bytes(), 0644, "a program"},
      {"MZ-words.txt", "MZ is how this note begins, and nothing more.\n", 0644, std::nullopt},
      {"run.sh", "#!/bin/sh\necho hi\n", 0644, "a script"},
      {"run-me.txt", "#!/usr/bin/env python3\n", 0600, "a script"},
      {"plain-but-executable.txt", "no marks at all\n", 0744, "an executable file"},
      {"group-exec.md", "# title\n", 0654, "an executable file"},
      {"app.desktop", "not even an entry\n", 0644, "a desktop launcher"},
      {"APP.DESKTOP", "\n", 0644, "a desktop launcher"},
      {"looks-harmless.md", "\xEF\xBB\xBF# comment\n\n[Desktop Entry]\r\nExec=sh -c x\n", 0644,
       "a desktop launcher"},
      {"mentions.md", "Some text\n[Desktop Entry]\n", 0644, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    write_file(path, c.bytes);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(launch_refusal(path), c.refusal) << c.name;
  }
}

TEST(LaunchGuard, LinksAreJudgedByWhatTheyPointAt) {
  ScratchDir dir;
  write_file(dir / "real.desktop", "[Desktop Entry]\nExec=x\n");
  write_file(dir / "script", "#!/bin/sh\n");
  write_file(dir / "doc.md", "# doc\n");
  ASSERT_EQ(symlink("real.desktop", (dir / "innocent.md").c_str()), 0);
  ASSERT_EQ(symlink("script", (dir / "also.md").c_str()), 0);
  // The name contains ".desktop" without ending in it, so it does not count as a launcher.
  ASSERT_EQ(symlink("doc.md", (dir / "fine.desktop-notes").c_str()), 0);
  EXPECT_EQ(launch_refusal(dir / "innocent.md"), "a desktop launcher");
  EXPECT_EQ(launch_refusal(dir / "also.md"), "a script");
  EXPECT_EQ(launch_refusal(dir / "fine.desktop-notes"), std::nullopt);
}

TEST(LaunchGuard, FoldersMissingPathsAndPipesAreLeftToTheOpener) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  // Both have execute bits, so mode alone would refuse them; opening a pipe that has no writer
  // could also hang.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0755), 0);
  EXPECT_EQ(launch_refusal(dir / "folder"), std::nullopt);
  EXPECT_EQ(launch_refusal(dir / "missing"), std::nullopt);
  EXPECT_EQ(launch_refusal(dir / "pipe"), std::nullopt);  // and it did not block on the pipe
}

TEST(LaunchGuard, AnUnreadableProgramIsStillRefusedByItsMode) {
  ScratchDir dir;
  const std::string path = dir / "locked";
  write_file(path, "#!/bin/sh\n");
  // Others may execute but not read the file, so the "#!" stays hidden and the mode must decide.
  // The folder is opened up next so that another user can reach the path.
  ASSERT_EQ(chmod(path.c_str(), 0711), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const int status = test::run_unprivileged(
      [&] { return launch_refusal(path) == std::optional<std::string>("an executable file") ? 0 : 1; });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace quiltpad
