/*
 * Checks move_path and the recursive copy that takes over when a rename cannot do the job.
 * move_path reports failures as text, copy_recursive as 0 or an errno value. make_tree builds a
 * small tree and expect_tree_copy describes it after copying, so the two must be changed together;
 * they differ on purpose where a link to a file becomes a file. The tests across file systems need
 * folders on two devices and look at what is left at the source after success and after failure.
 */
#include "fs_cmds/move_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "fs_cmds/copy_recursive.h"

namespace quiltpad {
namespace {

using test::entries;
using test::exists;
using test::read_file;
using test::ScratchDir;
using test::write_file;
using Names = std::vector<std::string>;

// Does not follow links, which lets the tests tell a kept link from a copy of its target.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// A small notes tree: nested folders, a hidden file, an executable, a link to a file.
void make_tree(const std::string& root) {
  // A failed ASSERT here leaves only this helper; the calling test goes on.
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  // 0700 differs from the 0755 that a new folder gets under umask 022, so a copied folder mode
  // would be noticed.
  ASSERT_EQ(mkdir((root + "/sub").c_str(), 0700), 0);
  write_file(root + "/a.md", "# A\n");
  write_file(root + "/.hidden", "h");
  write_file(root + "/sub/run.sh", "#!/bin/sh\n");
  // Set with chmod so that no umask can change it; 0751 is unlike any default, so finding it on
  // the copy shows that file modes are carried over.
  ASSERT_EQ(chmod((root + "/sub/run.sh").c_str(), 0751), 0);
  // The target is relative to sub, so it leads to the tree's own a.md.
  ASSERT_EQ(symlink("../a.md", (root + "/sub/link.md").c_str()), 0);
}

// Expects make_tree to have run under umask 022: the copy of link.md takes the mode of a.md, and
// its 0644 depends on that.
void expect_tree_copy(const std::string& root) {
  EXPECT_EQ(entries(root), (Names{".hidden", "a.md", "sub"}));
  EXPECT_EQ(entries(root + "/sub"), (Names{"link.md", "run.sh"}));
  EXPECT_EQ(read_file(root + "/a.md"), "# A\n");
  EXPECT_EQ(mode_of(root + "/sub/run.sh"), S_IFREG | 0751);
  EXPECT_EQ(mode_of(root + "/sub/link.md"), S_IFREG | 0644) << "a link to a file becomes a copy of it";
  EXPECT_EQ(read_file(root + "/sub/link.md"), "# A\n");
}

TEST(MovePath, DanglingLinkAtTheDestinationIsNotReplaced) {
  // The existence check follows links and misses it; the rename must still refuse.
  ScratchDir dir;
  write_file(dir / "a.md", "a");
  ASSERT_EQ(symlink("nowhere.md", (dir / "b.md").c_str()), 0);
  // The late refusal by the rename is worded like one from the existence check, so callers see a
  // single message for both.
  EXPECT_EQ(move_path(dir / "a.md", dir / "b.md").error(), dir / "b.md already exists");
  EXPECT_TRUE(S_ISLNK(mode_of(dir / "b.md")));
  EXPECT_EQ(entries(dir.path()), (Names{"a.md", "b.md"}));
}

TEST(MovePath, RemovalFailureAfterCopyKeepsBoth) {
  // An ordinary user may read a folder's item without being allowed to take it out of the
  // folder: the rename fails, the copy succeeds, the removal fails.
  ScratchDir dir;
  const std::string locked = dir / "locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  write_file(locked + "/a.md", "a");
  const std::string open_dir = dir / "open";
  ASSERT_EQ(mkdir(open_dir.c_str(), 0777), 0);
  // The umask may have cut the 0777 passed to mkdir, and the unprivileged user has to be able to
  // write here.
  ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
  // Comes after a.md is written, since an ordinary user could not create it in a 0555 folder.
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);

  const std::string expected = "Copied to " + open_dir + "/a.md but failed to remove " + locked +
                               "/a.md: Permission denied (os error 13)";
  EXPECT_EQ(test::run_unprivileged(
                [&] { return move_path(locked + "/a.md", open_dir + "/a.md").error() == expected ? 0 : 1; }),
            0);
  EXPECT_EQ(read_file(locked + "/a.md"), "a");
  EXPECT_EQ(read_file(open_dir + "/a.md"), "a");
}

TEST(CopyRecursive, CopiesContentAndFileModesIntoExistingOrNewFolders) {
  const mode_t old_umask = umask(022);
  ScratchDir dir;
  make_tree(dir / "tree");
  // Neither "new" nor "parents" exists yet, so the copy has to make the folders above its
  // destination too.
  EXPECT_EQ(copy_recursive(dir / "tree", dir / "new/parents/copy"), 0);
  expect_tree_copy(dir / "new/parents/copy");
  EXPECT_EQ(mode_of(dir / "new/parents/copy/sub"), S_IFDIR | 0755) << "folders get fresh modes";

  // An existing folder is accepted and its files replaced.
  ASSERT_EQ(mkdir((dir / "existing").c_str(), 0755), 0);
  // Longer than the "# A\n" that replaces it, so a copy that failed to cut the old file would
  // leave a tail.
  write_file(dir / "existing/a.md", "an older and longer text");
  EXPECT_EQ(copy_recursive(dir / "tree", dir / "existing"), 0);
  expect_tree_copy(dir / "existing");
  umask(old_umask);
}

TEST(CopyRecursive, LinkToAFolderEndsTheCopy) {
  ScratchDir dir;
  make_tree(dir / "tree");
  ASSERT_EQ(symlink("sub", (dir / "tree/zz-folder-link").c_str()), 0);
  // Inside a tree, a link to a file is copied as its content, but a link to a folder is neither
  // entered nor recreated: it stops the copy.
  EXPECT_EQ(copy_recursive(dir / "tree", dir / "copy"), EISDIR);
}

// --- across file systems -------------------------------------------------------------------

class AcrossFileSystems : public ::testing::Test {
 protected:
  void SetUp() override {
    old_umask_ = umask(022);
    home_ = std::make_unique<ScratchDir>("/var/tmp");
    shm_ = std::make_unique<ScratchDir>("/dev/shm");
    struct stat a {
    }, b{};
    ASSERT_EQ(stat(home_->path().c_str(), &a), 0);
    ASSERT_EQ(stat(shm_->path().c_str(), &b), 0);
    // On one device the rename would simply succeed and the copy would never run, so the tests
    // would prove nothing. TearDown still restores the umask after a skip.
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/var/tmp and /dev/shm are one file system here";
  }
  void TearDown() override { umask(old_umask_); }

  std::unique_ptr<ScratchDir> home_;
  std::unique_ptr<ScratchDir> shm_;
  mode_t old_umask_ = 0;
};

TEST_F(AcrossFileSystems, MoveCopiesThenRemovesTheSource) {
  write_file(*home_ / "note.md", "note");
  // 0600 differs from the 0644 of a fresh file here, so the check below shows that the mode
  // travelled with the content.
  ASSERT_EQ(chmod((*home_ / "note.md").c_str(), 0600), 0);
  ASSERT_TRUE(move_path(*home_ / "note.md", *shm_ / "note.md").ok());
  EXPECT_FALSE(exists(*home_ / "note.md"));
  EXPECT_EQ(read_file(*shm_ / "note.md"), "note");
  EXPECT_EQ(mode_of(*shm_ / "note.md"), S_IFREG | 0600);

  make_tree(*home_ / "tree");
  ASSERT_TRUE(move_path(*home_ / "tree", *shm_ / "tree").ok());
  EXPECT_FALSE(exists(*home_ / "tree"));
  expect_tree_copy(*shm_ / "tree");
}

TEST_F(AcrossFileSystems, MovingALinkToAFolderRemovesOnlyTheLink) {
  make_tree(*home_ / "tree");
  ASSERT_EQ(symlink("tree", (*home_ / "shortcut").c_str()), 0);
  // A link given as the source itself is followed, unlike one met inside a tree: the destination
  // becomes a real folder with the target's content.
  ASSERT_TRUE(move_path(*home_ / "shortcut", *shm_ / "shortcut").ok());
  EXPECT_FALSE(exists(*home_ / "shortcut"));
  expect_tree_copy(*shm_ / "shortcut");
  EXPECT_EQ(entries(*home_ / "tree"), (Names{".hidden", "a.md", "sub"})) << "the link's target must survive";
}

TEST_F(AcrossFileSystems, FailedCopyLeavesTheSource) {
  make_tree(*home_ / "tree");
  ASSERT_EQ(symlink("sub", (*home_ / "tree/zz-folder-link").c_str()), 0);
  // EISDIR from the copy becomes the move's error, and the source is not removed because the copy
  // did not complete. What may remain at the destination is not checked.
  EXPECT_EQ(move_path(*home_ / "tree", *shm_ / "tree").error(),
            "Cannot move " + *home_ / "tree: Is a directory (os error 21)");
  EXPECT_EQ(entries(*home_ / "tree"), (Names{".hidden", "a.md", "sub", "zz-folder-link"}));
  EXPECT_EQ(entries(*home_ / "tree/sub"), (Names{"link.md", "run.sh"}));
}

TEST_F(AcrossFileSystems, LinkToAFolderIsNotCopiedIntoItself) {
  // Renaming the link into the folder it points to would be fine; copying that folder into
  // itself is not.
  ASSERT_EQ(mkdir((*shm_ / "target").c_str(), 0755), 0);
  write_file(*shm_ / "target/a.md", "a");
  ASSERT_EQ(symlink((*shm_ / "target").c_str(), (*home_ / "link").c_str()), 0);
  // Copying would create target/link inside the very folder being read, so the copy could run into
  // its own output.
  EXPECT_EQ(move_path(*home_ / "link", *shm_ / "target/link").error(),
            "Cannot move " + *home_ / "link: Invalid argument (os error 22)");
  EXPECT_EQ(entries(*shm_ / "target"), Names{"a.md"});
  EXPECT_TRUE(exists(*home_ / "link"));
}

}  // namespace
}  // namespace quiltpad
