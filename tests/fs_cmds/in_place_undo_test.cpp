// Files that must be written where they are (hard links, a folder where no file can be created,
// an owner that a copy could not keep) keep their old bytes until the new ones are all written: a
// failed write puts them back. Shown on a real file system that cannot reserve space (ext2 in a
// loop-mounted image) and through a failing write.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "fs_cmds/document.h"
#include "fs_cmds/replace_file.h"

namespace quiltpad {
namespace {

using test::entries;
using test::read_file;
using test::ScratchDir;
using test::write_file;
using Names = std::vector<std::string>;

constexpr const char* kNoSpace = "No space left on device (os error 28)";

std::string document_of(size_t size, const std::string& line) {
  std::string text;
  while (text.size() < size) text += line;
  text.resize(size);
  return text;
}

bool run_tool(const std::vector<std::string>& argv, std::string& output) {
  std::vector<const char*> args;
  for (const auto& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  const gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(args.data()), nullptr, G_SPAWN_SEARCH_PATH,
                                    nullptr, nullptr, &out, &err, &status, nullptr);
  output = std::string(out != nullptr ? out : "") + (err != nullptr ? err : "");
  g_free(out);
  g_free(err);
  return ran && g_spawn_check_wait_status(status, nullptr);
}

// Fills the disk holding `folder` with one more file, until nothing more fits.
void fill_disk(const std::string& folder) {
  const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(1024, 'f');
  for (;;) {
    const ssize_t n = write(fd, block.data(), block.size());
    if (n <= 0) break;
  }
  for (;;) {  // the last partial block
    if (write(fd, "f", 1) != 1) break;
  }
  close(fd);
}

// A 1 MiB ext2 image with 1 KiB blocks and no blocks kept for root, mounted through a loop
// device; the tests are skipped where that is not allowed.
class Ext2Disk : public ::testing::Test {
 protected:
  void SetUp() override {
    old_umask_ = umask(022);
    image_ = dir_ / "disk.img";
    mount_point_ = dir_ / "disk";
    ASSERT_EQ(mkdir(mount_point_.c_str(), 0755), 0);
    ASSERT_EQ(truncate((write_file(image_, ""), image_).c_str(), 1 << 20), 0);
    std::string output;
    if (!run_tool({"mkfs.ext2", "-F", "-q", "-b", "1024", "-m", "0", image_}, output)) {
      GTEST_SKIP() << "cannot make an ext2 image here: " << output;
    }
    if (!run_tool({"mount", "-o", "loop", "-t", "ext2", image_, mount_point_}, output)) {
      GTEST_SKIP() << "cannot mount a loop device here: " << output;
    }
    mounted_ = true;
    ASSERT_EQ(chmod(mount_point_.c_str(), 0755), 0);
    // The point of this disk: no space can be reserved on it.
    const int fd = open((mount_point_ + "/probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_NE(fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 4096), 0);
    EXPECT_EQ(errno, EOPNOTSUPP);
    close(fd);
    ASSERT_EQ(unlink((mount_point_ + "/probe").c_str()), 0);
  }
  void TearDown() override {
    if (mounted_) {
      std::string output;
      run_tool({"umount", mount_point_}, output);
    }
    umask(old_umask_);
  }

  std::string disk(const std::string& name) const { return mount_point_ + "/" + name; }

  ScratchDir dir_;
  std::string image_;
  std::string mount_point_;
  bool mounted_ = false;
  mode_t old_umask_ = 0;
};

int write_calls = 0;

ssize_t counted_write(int fd, const void* data, size_t size) {
  ++write_calls;
  return ::write(fd, data, size);
}

TEST_F(Ext2Disk, HardLinkedNoteOnAFullDiskKeepsItsOldBytes) {
  const std::string old_text = document_of(100 * 1024, "an old line of the note\n");
  const std::string path = disk("a.md");
  write_file(path, old_text);
  ASSERT_EQ(link(path.c_str(), disk("b.md").c_str()), 0);
  fill_disk(mount_point_);

  for (const size_t size : {size_t{300 * 1024}, size_t{101 * 1024}}) {
    SCOPED_TRACE(size);
    const std::string new_text = document_of(size, "A NEW LINE\n");
    const auto status = save_file(path, new_text);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Cannot save " + path + ": " + kNoSpace);
    EXPECT_TRUE(read_file(path) == old_text) << "the old file was not left whole";
    EXPECT_TRUE(read_file(disk("b.md")) == old_text);
    const auto checked = save_file_checked(path, new_text, std::nullopt);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), "Cannot save " + path + ": " + kNoSpace);
    EXPECT_TRUE(read_file(path) == old_text);
    // Counted before anything is written: not a byte of the old text is touched.
    write_calls = 0;
    EXPECT_EQ(replace_file_content(path, new_text, &counted_write), ENOSPC);
    EXPECT_EQ(write_calls, 0);
  }
  // What fits in the blocks the file holds is written, and a shorter text leaves no tail.
  const std::string shorter = document_of(60 * 1024, "fits\n");
  ASSERT_TRUE(save_file(path, shorter).ok());
  EXPECT_TRUE(read_file(disk("b.md")) == shorter);
  EXPECT_EQ(entries(mount_point_), (Names{"a.md", "b.md", "filler", "lost+found"}));
}

// The free space was there when counted, and another program took it while the note was written:
// the write fails half-way on the real disk, and the old bytes go back.
std::string seam_folder;
int seam_calls = 0;

ssize_t disk_fills_meanwhile(int fd, const void* data, size_t size) {
  if (seam_calls++ == 0) {
    const ssize_t n = ::write(fd, data, size < 2048 ? size : 2048);
    fill_disk(seam_folder);
    return n;
  }
  return ::write(fd, data, size);
}

TEST_F(Ext2Disk, DiskFillingUpDuringTheWriteLeavesTheOldFileWhole) {
  struct Case {
    const char* label;
    size_t old_size;
    size_t new_size;
  };
  const std::vector<Case> cases = {{"new text longer", 64 * 1024, 200 * 1024},
                                   {"new text a little longer", 64 * 1024, 66 * 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string old_text = document_of(c.old_size, "an old line of the note\n");
    const std::string path = disk("a.md");
    write_file(path, old_text);
    ASSERT_EQ(link(path.c_str(), disk("b.md").c_str()), 0);
    seam_folder = mount_point_;
    seam_calls = 0;
    EXPECT_EQ(replace_file_content(path, document_of(c.new_size, "A NEW LINE\n"), &disk_fills_meanwhile),
              ENOSPC);
    EXPECT_TRUE(read_file(path) == old_text) << "holds " << read_file(path).size() << " bytes";
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), c.old_size);
    EXPECT_EQ(entries(mount_point_), (Names{"a.md", "b.md", "filler", "lost+found"}));
    for (const char* name : {"a.md", "b.md", "filler"}) ASSERT_EQ(unlink(disk(name).c_str()), 0);
  }
}

TEST_F(Ext2Disk, ReadOnlyFolderOnAFullDiskKeepsTheOldBytes) {
  const std::string folder = disk("locked");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string note = folder + "/note.md";
  const std::string old_text = document_of(50 * 1024, "an old line\n");
  write_file(note, old_text);
  ASSERT_EQ(chmod(note.c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  fill_disk(mount_point_);
  const std::string new_text = document_of(150 * 1024, "A NEW LINE\n");
  EXPECT_EQ(test::run_unprivileged([&] { return replace_file_content(note, new_text); }), ENOSPC);
  EXPECT_TRUE(read_file(note) == old_text);
  EXPECT_EQ(entries(folder), Names{"note.md"});
}

// ext2 cannot swap two names in one step: the checked save's last look is then right before a
// plain rename.
TEST_F(Ext2Disk, CheckedSaveWithoutSwappingNames) {
  const std::string path = disk("note.md");
  write_file(path, "the old text");
  const auto meta = read_file_meta(path);
  ASSERT_TRUE(meta.ok());
  const Stamp read{meta.value().size, meta.value().mtime_ns, meta.value().hash};

  const auto saved = save_file_checked(path, "my new text", read);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value().status, SaveStatus::saved);
  EXPECT_EQ(read_file(path), "my new text");

  const auto refused = save_file_checked(path, "my newer text", read);  // the stamp of before
  ASSERT_TRUE(refused.ok()) << refused.error();
  EXPECT_EQ(refused.value().status, SaveStatus::changed);
  EXPECT_EQ(refused.value().stamp, saved.value().stamp);
  EXPECT_EQ(read_file(path), "my new text");
  EXPECT_EQ(entries(mount_point_), (Names{"lost+found", "note.md"}));
}

// --- a failing write, on any file system -------------------------------------------------------

int fail_errno = 0;

ssize_t fail_after_some_bytes(int fd, const void* data, size_t size) {
  if (seam_calls++ == 0) return ::write(fd, data, size < 3000 ? size : 3000);
  errno = fail_errno;
  return -1;
}

TEST(InPlaceWriteFails, OldBytesAndLengthComeBackForEveryError) {
  ScratchDir dir;
  const std::string path = dir / "a.md";
  for (const size_t old_size : {size_t{0}, size_t{1000}, size_t{10000}}) {
    for (const int err : {ENOSPC, EDQUOT, EFBIG, EIO}) {
      SCOPED_TRACE(std::to_string(old_size) + " old bytes, errno " + std::to_string(err));
      const std::string old_text = document_of(old_size, "old line\n");
      write_file(path, old_text);
      ASSERT_EQ(link(path.c_str(), (dir / "b.md").c_str()), 0);
      const ino_t inode = [&] {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_ino;
      }();
      seam_calls = 0;
      fail_errno = err;
      EXPECT_EQ(replace_file_content(path, document_of(8000, "NEW\n"), &fail_after_some_bytes), err);
      EXPECT_TRUE(read_file(path) == old_text) << "holds " << read_file(path).size() << " bytes";
      struct stat st {};
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_ino, inode);
      EXPECT_EQ(st.st_nlink, 2u);
      EXPECT_EQ(entries(dir.path()), (Names{"a.md", "b.md"}));
      ASSERT_EQ(unlink((dir / "b.md").c_str()), 0);
    }
  }
}

}  // namespace
}  // namespace quiltpad
