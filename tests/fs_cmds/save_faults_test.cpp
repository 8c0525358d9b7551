// Saving under faults: a full disk, a folder that turns read-only, a file that turns into a
// folder, and a process killed in the middle of a save. Whatever happens, the document holds
// its old or its new content in full and no temporary file stays beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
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

bool is_temp_name(const std::string& name) {
  return name.rfind(".quiltpad-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp";
}

int temp_files_in(const std::string& folder) {
  int count = 0;
  for (const std::string& name : entries(folder)) count += is_temp_name(name) ? 1 : 0;
  return count;
}

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

// Text of `size` bytes made of `line` repeated, so that a mix of two contents shows.
std::string document_of(size_t size, const std::string& line) {
  std::string text;
  text.reserve(size + line.size());
  while (text.size() < size) text += line;
  text.resize(size);
  return text;
}

// --- a full disk -----------------------------------------------------------------------------

// A 64 KiB tmpfs, mounted for one test; the test is skipped where mounting is not allowed.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    old_umask_ = umask(022);
    mount_point_ = dir_ / "disk";
    ASSERT_EQ(mkdir(mount_point_.c_str(), 0755), 0);
    if (mount("tmpfs", mount_point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0) {
      GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
    umask(old_umask_);
  }

  std::string disk(const std::string& name) const { return mount_point_ + "/" + name; }

  ScratchDir dir_;
  std::string mount_point_;
  bool mounted_ = false;
  mode_t old_umask_ = 0;
};

TEST_F(FullDisk, NewFileThatDoesNotFitLeavesNothing) {
  const std::string path = disk("new.md");
  const auto status = save_file(path, document_of(100 * 1024, "new text\n"));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Cannot save " + path + ": " + kNoSpace);
  EXPECT_EQ(entries(mount_point_), Names{});
}

TEST_F(FullDisk, ReplacementThatDoesNotFitKeepsTheOldContent) {
  struct Case {
    const char* label;
    size_t old_size;
    size_t new_size;
  };
  // The second case would fit only if the old content were given up first.
  const std::vector<Case> cases = {{"larger than the disk", 8 * 1024, 100 * 1024},
                                   {"fits only in place of the old", 40 * 1024, 40 * 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = disk("note.md");
    const std::string old_text = document_of(c.old_size, "old line\n");
    write_file(path, old_text);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    const auto status = save_file(path, document_of(c.new_size, "new line\n"));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Cannot save " + path + ": " + kNoSpace);
    EXPECT_TRUE(read_file(path) == old_text);
    EXPECT_EQ(stat_of(path).st_mode & 07777, 0640u);
    EXPECT_EQ(entries(mount_point_), Names{"note.md"});
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

// Files that cannot be replaced by a renamed copy are written where they are: a full disk must
// still not cost them their old content.
TEST_F(FullDisk, FileWrittenInPlaceKeepsItsOldContent) {
  const std::string old_text = document_of(16 * 1024, "old line\n");
  const std::string new_text = document_of(80 * 1024, "new line\n");

  // Hard links are kept together by writing in place.
  const std::string path = disk("a.md");
  write_file(path, old_text);
  ASSERT_EQ(link(path.c_str(), disk("b.md").c_str()), 0);
  EXPECT_EQ(replace_file_content(path, new_text), ENOSPC);
  EXPECT_TRUE(read_file(path) == old_text);
  EXPECT_EQ(entries(mount_point_), (Names{"a.md", "b.md"}));

  // What does fit is written, and a shorter content leaves no tail.
  const std::string fitting = document_of(30 * 1024, "fits\n");
  ASSERT_EQ(replace_file_content(path, fitting), 0);
  EXPECT_TRUE(read_file(disk("b.md")) == fitting);
  ASSERT_EQ(replace_file_content(path, "short"), 0);
  EXPECT_EQ(read_file(disk("b.md")), "short");
  ASSERT_EQ(unlink(disk("b.md").c_str()), 0);
  ASSERT_EQ(unlink(path.c_str()), 0);

  // A folder where the user may not create files, as an ordinary user.
  const std::string folder = disk("locked");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string note = folder + "/note.md";
  write_file(note, old_text);
  ASSERT_EQ(chmod(note.c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  EXPECT_EQ(test::run_unprivileged([&] { return replace_file_content(note, new_text); }), ENOSPC);
  EXPECT_TRUE(read_file(note) == old_text);
  EXPECT_EQ(test::run_unprivileged([&] { return replace_file_content(note, fitting); }), 0);
  EXPECT_TRUE(read_file(note) == fitting);
  EXPECT_EQ(entries(folder), Names{"note.md"});
}

// --- the write step failing, through the seam --------------------------------------------------

int seam_calls = 0;
int seam_errno = 0;

// Writes a little on the first call, then fails with `seam_errno`.
ssize_t fail_on_second_write(int fd, const void* data, size_t size) {
  if (seam_calls++ == 0) return ::write(fd, data, size < 100 ? size : 100);
  errno = seam_errno;
  return -1;
}

// Claims to write nothing at all: a write that makes no progress must not loop forever.
ssize_t no_progress(int, const void*, size_t) { return 0; }

TEST(SaveWriteFails, EveryKindOfWriteErrorKeepsTheOldContent) {
  ScratchDir dir;
  const std::string path = dir / "note.md";
  const std::string new_text = document_of(4096, "the new content\n");
  for (const int err : {ENOSPC, EDQUOT, EFBIG, EIO, EROFS}) {
    SCOPED_TRACE(err);
    write_file(path, "precious old content");
    seam_calls = 0;
    seam_errno = err;
    EXPECT_EQ(replace_file_content(path, new_text, &fail_on_second_write), err);
    EXPECT_EQ(read_file(path), "precious old content");
    EXPECT_EQ(entries(dir.path()), Names{"note.md"});
  }
  EXPECT_EQ(replace_file_content(path, new_text, &no_progress), EIO);
  EXPECT_EQ(read_file(path), "precious old content");
  EXPECT_EQ(entries(dir.path()), Names{"note.md"});
}

// --- a folder that turns read-only ----------------------------------------------------------

class FolderTurnsReadOnly : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_ / "notes";
    ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
    path_ = folder_ + "/note.md";
    write_file(path_, "first");
    if (geteuid() == 0) {
      // The saves run as nobody, who owns the folder and the file.
      ASSERT_EQ(chown(folder_.c_str(), test::kNobody, test::kNobody), 0);
      ASSERT_EQ(chown(path_.c_str(), test::kNobody, test::kNobody), 0);
    }
  }

  ScratchDir dir_;
  std::string folder_;
  std::string path_;
};

TEST_F(FolderTurnsReadOnly, BetweenSaves) {
  const int outcome = test::run_unprivileged([&]() -> int {
    if (!save_file(path_, "second").ok()) return 1;
    const ino_t replaced = stat_of(path_).st_ino;
    if (chmod(folder_.c_str(), 0555) != 0) return 2;
    // No new file can be made in the folder: the file is written where it is.
    if (!save_file(path_, "third, longer than before").ok()) return 3;
    if (stat_of(path_).st_ino != replaced) return 4;
    // And when the file turns read-only too, the save is refused.
    if (chmod(path_.c_str(), 0444) != 0) return 5;
    const auto refused = save_file(path_, "fourth");
    if (refused.ok() || refused.error() != "Cannot save " + path_ + ": Permission denied (os error 13)")
      return 6;
    return 0;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(read_file(path_), "third, longer than before");
  EXPECT_EQ(entries(folder_), Names{"note.md"});
}

std::string seam_folder;

// Takes the write permission away from the folder while the temporary copy is written.
ssize_t lock_folder_then_write(int fd, const void* data, size_t size) {
  if (seam_calls++ == 0) chmod(seam_folder.c_str(), 0555);
  return ::write(fd, data, size);
}

TEST_F(FolderTurnsReadOnly, DuringASave) {
  seam_folder = folder_;
  seam_calls = 0;
  const int outcome = test::run_unprivileged([&]() -> int {
    // The copy can no longer be renamed into place (nor removed): the file is written in place.
    if (replace_file_content(path_, "second", &lock_folder_then_write) != 0) return 1;
    if (read_file(path_) != "second") return 2;
    // Once the folder is writable again, the next save leaves the file alone in its folder.
    if (chmod(folder_.c_str(), 0755) != 0) return 3;
    if (!save_file(path_, "third").ok()) return 4;
    return 0;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(read_file(path_), "third");
  EXPECT_EQ(entries(folder_), Names{"note.md"});
}

// --- a file replaced by a folder -------------------------------------------------------------

std::string seam_target;

// Replaces the file being saved by a folder holding a file, while the copy is written.
ssize_t replace_target_by_folder(int fd, const void* data, size_t size) {
  if (seam_calls++ == 0) {
    unlink(seam_target.c_str());
    mkdir(seam_target.c_str(), 0755);
    write_file(seam_target + "/inside.md", "inside");
  }
  return ::write(fd, data, size);
}

TEST(FileReplacedByFolder, BeforeOrDuringTheSaveFailsAndTouchesNothing) {
  ScratchDir dir;
  const std::string path = dir / "note.md";

  // Before the save: the folder is refused at once.
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  write_file(path + "/inside.md", "inside");
  auto status = save_file(path, "text");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Cannot save " + path + ": Is a directory (os error 21)");
  EXPECT_EQ(entries(dir.path()), Names{"note.md"});
  EXPECT_EQ(entries(path), Names{"inside.md"});
  ASSERT_EQ(unlink((path + "/inside.md").c_str()), 0);
  ASSERT_EQ(rmdir(path.c_str()), 0);

  // During the save: the copy is not renamed over the folder, and it is removed.
  write_file(path, "old");
  seam_target = path;
  seam_calls = 0;
  EXPECT_EQ(replace_file_content(path, "new", &replace_target_by_folder), EISDIR);
  EXPECT_EQ(entries(dir.path()), Names{"note.md"});
  EXPECT_EQ(entries(path), Names{"inside.md"});
  EXPECT_EQ(read_file(path + "/inside.md"), "inside");
}

// --- a process killed in the middle of a save ------------------------------------------------

// A child saves two large contents in turn, without end, with the real save command; it is
// killed at random moments. Each time the file must hold one of the contents whole, with its
// permission bits, and the next save must leave no temporary file behind.
TEST(KilledDuringSave, FileHoldsOneWholeContentAndNoTemporaryFileStays) {
  ScratchDir dir;
  const std::string path = dir / "note.md";
  const std::string first = document_of(1536 * 1024, "first version of the note, line after line\n");
  const std::string second = document_of(3 * 1024 * 1024, "SECOND VERSION, LONGER AND IN CAPITALS\n");
  write_file(path, first);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);

  // How long one save takes here, to spread the kills over whole saves.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(save_file(path, second).ok());
  ASSERT_TRUE(save_file(path, first).ok());
  const auto save_us = std::max<int64_t>(
      200, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                   .count() /
               2);

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int64_t> delay_us(0, 3 * save_us);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int kills = 0;
  int left_behind = 0;  // kills after which a temporary file was found
  while (kills < 300 && std::chrono::steady_clock::now() < deadline) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned i = 0;; ++i) save_file(path, i % 2 == 0 ? second : first);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ++kills;

    const std::string now = read_file(path);
    ASSERT_TRUE(now == first || now == second)
        << "after kill " << kills << ": a mix of " << now.size() << " bytes";
    ASSERT_EQ(stat_of(path).st_mode & 07777, 0640u) << "after kill " << kills;
    left_behind += temp_files_in(dir.path()) > 0 ? 1 : 0;
  }
  EXPECT_GE(kills, 100) << "too few kills to mean anything";
  RecordProperty("kills", kills);
  RecordProperty("kills_leaving_a_temporary_file", left_behind);

  // The next save, as the program would make it, cleans up after the killed ones.
  const auto last = save_file(path, first);
  ASSERT_TRUE(last.ok()) << last.error();
  EXPECT_TRUE(read_file(path) == first);
  EXPECT_EQ(entries(dir.path()), Names{"note.md"})
      << kills << " kills, " << left_behind << " of them left a temporary file";
}

// The same for saves that check the file first and swap the copy into place: a kill between the
// swap and the removal of the displaced file leaves that file under a temporary name, which the
// next save removes.
TEST(KilledDuringSave, CheckedSaveLeavesOneWholeContent) {
  ScratchDir dir;
  const std::string path = dir / "note.md";
  const std::string first = document_of(1024 * 1024, "first version of the note, line after line\n");
  const std::string second = document_of(2 * 1024 * 1024, "SECOND VERSION, LONGER AND IN CAPITALS\n");
  write_file(path, first);
  const auto stamp_now = [&]() -> std::optional<Stamp> {
    const auto meta = read_file_meta(path);
    if (!meta.ok()) return std::nullopt;
    return Stamp{meta.value().size, meta.value().mtime_ns, meta.value().hash};
  };
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(save_file_checked(path, second, stamp_now()).ok());
  ASSERT_TRUE(save_file_checked(path, first, stamp_now()).ok());
  const auto save_us = std::max<int64_t>(
      200, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                   .count() /
               2);

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int64_t> delay_us(0, 3 * save_us);
  int kills = 0;
  int left_behind = 0;
  for (; kills < 100; ++kills) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        const auto stamp = stamp_now();
        const bool now_first = stamp && stamp->hash == sha256_hex(first);
        (void)save_file_checked(path, now_first ? second : first, stamp);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string now = read_file(path);
    ASSERT_TRUE(now == first || now == second)
        << "after kill " << kills << ": a mix of " << now.size() << " bytes";
    left_behind += temp_files_in(dir.path()) > 0 ? 1 : 0;
  }
  RecordProperty("kills", kills);
  RecordProperty("kills_leaving_a_temporary_file", left_behind);
  const auto last = save_file_checked(path, first, stamp_now());
  ASSERT_TRUE(last.ok()) << last.error();
  EXPECT_EQ(last.value().status, SaveStatus::saved);
  EXPECT_EQ(entries(dir.path()), Names{"note.md"}) << left_behind << " kills left a temporary file";
}

// The cleanup takes only what a killed save leaves: an unlocked regular file of exactly its
// own naming. Everything else that looks similar stays.
TEST(KilledDuringSave, OnlyUnheldLeftoversOfTheSavesOwnNamingAreRemoved) {
  ScratchDir dir;
  const std::string path = dir / "note.md";
  write_file(path, "old");
  write_file(dir / ".quiltpad-abcdefghij.tmp", "left by a killed save");
  write_file(dir / ".quiltpad-0123456789.tmp", "left by another killed save");
  const Names kept = {".quiltpad-ABCDEFGHIJ.tmp", ".quiltpad-abc.tmp", ".quiltpad-abcdefghijk.tmp",
                      "quiltpad-abcdefghij.tmp", ".quiltpad-abcdefghij.tmp.bak"};
  for (const std::string& name : kept) write_file(dir / name, "someone's file");
  ASSERT_EQ(mkdir((dir / ".quiltpad-folder0000.tmp").c_str(), 0755), 0);
  write_file(dir / "target", "a link's target");
  ASSERT_EQ(symlink("target", (dir / ".quiltpad-link000000.tmp").c_str()), 0);
  // Held by a save still running (its lock is what tells it apart).
  write_file(dir / ".quiltpad-running000.tmp", "being written");
  const int held = open((dir / ".quiltpad-running000.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  ASSERT_TRUE(save_file(path, "new").ok());
  close(held);
  Names expected = kept;
  for (const char* name : {".quiltpad-folder0000.tmp", ".quiltpad-link000000.tmp", ".quiltpad-running000.tmp",
                           "note.md", "target"}) {
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(dir.path()), expected);
  EXPECT_EQ(read_file(dir / "target"), "a link's target");
  EXPECT_EQ(read_file(path), "new");
}

// A temporary file of a save that is still running is not taken for a leftover.
TEST(KilledDuringSave, AnotherSavesTemporaryFileIsLeftAlone) {
  ScratchDir dir;
  const std::string path = dir / "note.md";
  write_file(path, "old");
  seam_folder = dir.path();
  seam_calls = 0;
  // While this save writes its copy, another save in the same folder runs to its end.
  static const std::string* other;
  const std::string other_path = dir / "other.md";
  other = &other_path;
  const WriteFunction save_other_meanwhile = [](int fd, const void* data, size_t size) -> ssize_t {
    if (seam_calls++ == 0 && !save_file(*other, "other").ok()) return -1;
    return ::write(fd, data, size);
  };
  ASSERT_EQ(replace_file_content(path, "new", save_other_meanwhile), 0);
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(read_file(other_path), "other");
  EXPECT_EQ(entries(dir.path()), (Names{"note.md", "other.md"}));
}

}  // namespace
}  // namespace quiltpad
