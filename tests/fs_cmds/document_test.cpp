/*
 * Reads and saves documents on a real file system and checks bytes, times, modes, owners and error
 * texts. The reading half fixes what read_file_meta and open_file return for the same path and
 * where they differ. The saving half goes through save_file, or through replace_file_content where
 * a test needs the bare errno value or its own write function. Saves are checked for what they
 * leave behind as well: the inode tells a replacement by rename from writing in place, and the
 * folder listing shows leftover temporary files.
 */
#include "fs_cmds/document.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "fs_cmds/replace_file.h"

namespace quiltpad {
namespace {

using test::entries;
using test::read_file;
using test::ScratchDir;
using test::write_file;

// Sets both times to the same moment. Pass AT_SYMLINK_NOFOLLOW in flags to set the time of a link
// itself; by default its target is changed.
void set_mtime(const std::string& path, time_t seconds, long nanoseconds, int flags = 0) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, flags), 0) << path;
}

// Uses lstat, so for a link it describes the link and not the file behind it.
struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// --- reading -------------------------------------------------------------------------------

TEST(ReadFileMeta, ReturnsEveryByteAsStoredWithWholeSeconds) {
  struct Case {
    const char* label;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"windows line endings", "# Title\r\n\r\nline\r\n"},
      {"byte-order mark", "\xEF\xBB\xBFtext"},
      {"nul byte and no final newline", std::string("a\0b", 3)},
      {"cyrillic", "Заметка\n"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir / "note.md";
    write_file(path, c.bytes);
    set_mtime(path, 1700000000, 999999999);  // the fraction is dropped, not rounded

    const auto meta = read_file_meta(path);
    ASSERT_TRUE(meta.ok()) << meta.error();
    EXPECT_EQ(meta.value().content, c.bytes);
    // One nanosecond short of the next second still counts as 1700000000, while mtime_ns below
    // keeps the fraction.
    EXPECT_EQ(meta.value().modified, 1700000000u);
    EXPECT_EQ(meta.value().size, c.bytes.size());
    EXPECT_EQ(meta.value().mtime_ns, "1700000000999999999");
    EXPECT_EQ(meta.value().hash, sha256_hex(c.bytes));

    // open_file returns the bare text of the same file, and must agree with the content above byte
    // for byte.
    const auto text = open_file(path);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text.value(), c.bytes);
  }
}

TEST(ReadFileMeta, SerialisesContentModifiedThenTheStamp) {
  // The time in nanoseconds is a JSON string: a reader that keeps numbers as doubles is exact only
  // up to 2^53 and would lose the last digits of a present-day value.
  const nlohmann::ordered_json json = FileMeta{"x", 42, 1, "42000000007", "2d71"};
  EXPECT_EQ(json.dump(), R"({"content":"x","modified":42,"size":1,"mtime_ns":"42000000007","hash":"2d71"})");
}

TEST(ReadFileMeta, StampHashIsTheSha256OfTheBytes) {
  // Known digests: the empty text, and a text of more than one block.
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(ReadFileMeta, ModificationTimeToTheNanosecond) {
  struct Case {
    timespec when;
    const char* text;
  };
  // The nanoseconds count forward from the second even before 1970: {-1, 500000000} is -1000000000
  // + 500000000 = -500000000, and {-2, 1} is -2000000000 + 1 = -1999999999. Gluing the two numbers
  // together as text would get these wrong, and {0, 7} as well.
  const std::vector<Case> cases = {
      {{0, 0}, "0"},
      {{0, 7}, "7"},
      {{1, 0}, "1000000000"},
      {{1700000000, 5}, "1700000000000000005"},
      {{4102444800, 123456789}, "4102444800123456789"},  // 2100, beyond 2^53 ns
      {{-1, 500000000}, "-500000000"},
      {{-2, 1}, "-1999999999"},
      {{-86400, 0}, "-86400000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No file is needed: only st_mtim is filled in, so times that a file system might not store
    // can be tried too.
    struct stat st {};
    st.st_mtim = c.when;
    EXPECT_EQ(mtime_ns_text(st), c.text);
  }
}

TEST(ReadFileMeta, FollowsLinkToTargetTextAndTime) {
  ScratchDir dir;
  write_file(dir / "target.md", "target text");
  set_mtime(dir / "target.md", 1600000000, 0);
  ASSERT_EQ(symlink("target.md", (dir / "link.md").c_str()), 0);
  // The link gets a time of its own, different from the target's, so the check below can tell
  // which of the two was read.
  set_mtime(dir / "link.md", 1500000000, 0, AT_SYMLINK_NOFOLLOW);

  const auto meta = read_file_meta(dir / "link.md");
  ASSERT_TRUE(meta.ok()) << meta.error();
  EXPECT_EQ(meta.value().content, "target text");
  EXPECT_EQ(meta.value().modified, 1600000000u);
}

// Each file breaks UTF-8 in its own way. E9 announces a three-byte character and the text ends
// there; ED A0 80 encodes the surrogate U+D800; C0 AF is "/" spelled in two bytes where one is
// enough. The other cases fail in the system call, and both reading functions must word every
// failure alike.
TEST(ReadFileMeta, FailuresGiveTheReadMessage) {
  ScratchDir dir;
  write_file(dir / "latin1.md", "caf\xE9");
  write_file(dir / "surrogate.md", "\xED\xA0\x80");
  write_file(dir / "overlong.md", "\xC0\xAF");
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);

  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {dir / "latin1.md", "stream did not contain valid UTF-8"},
      {dir / "surrogate.md", "stream did not contain valid UTF-8"},
      {dir / "overlong.md", "stream did not contain valid UTF-8"},
      {dir / "missing.md", "No such file or directory (os error 2)"},
      {dir / "folder", "Is a directory (os error 21)"},
      {dir / "latin1.md/inside", "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string expected = "Cannot read " + c.path + ": " + c.reason;
    const auto meta = read_file_meta(c.path);
    ASSERT_FALSE(meta.ok());
    EXPECT_EQ(meta.error(), expected);
    const auto text = open_file(c.path);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), expected);
  }
}

TEST(ReadFileMeta, TimeBefore1970IsInvalidThoughTheTextReads) {
  ScratchDir dir;
  const std::string path = dir / "old.md";
  write_file(path, "old");
  // One day before the epoch, and half a second before it: the second must not be rounded up to 0
  // and accepted.
  for (const timespec when : {timespec{-86400, 0}, timespec{-1, 500000000}}) {
    SCOPED_TRACE(when.tv_sec);
    set_mtime(path, when.tv_sec, when.tv_nsec);
    const auto meta = read_file_meta(path);
    ASSERT_FALSE(meta.ok());
    EXPECT_EQ(meta.error(), "Invalid mtime for " + path + ": second time provided was later than self");
    // open_file reports no time, so a date before 1970 does not keep the text from being read.
    EXPECT_TRUE(open_file(path).ok());
  }
  set_mtime(path, 0, 0);  // the epoch itself is fine
  ASSERT_TRUE(read_file_meta(path).ok());
  EXPECT_EQ(read_file_meta(path).value().modified, 0u);
}

// --- saving --------------------------------------------------------------------------------

class SaveFile : public ::testing::Test {
 protected:
  // The umask belongs to the whole process, so it is fixed here to make the expected modes certain
  // and put back in TearDown for the tests that follow.
  void SetUp() override { old_umask_ = umask(022); }
  void TearDown() override { umask(old_umask_); }

  ScratchDir dir_;
  mode_t old_umask_ = 0;
};

TEST_F(SaveFile, NewFileGetsExactBytesAndModeFromUmask) {
  // Nothing at all, a byte-order mark with Windows line endings, and 3 MiB (3 << 20 = 3145728
  // bytes).
  const std::vector<std::string> contents = {"", "\xEF\xBB\xBF# Title\r\nline\r\n",
                                             std::string(3 << 20, 'x')};
  int n = 0;
  for (const auto& content : contents) {
    const std::string path = dir_ / ("new" + std::to_string(n++) + ".md");
    ASSERT_TRUE(save_file(path, content).ok());
    EXPECT_EQ(read_file(path), content);
    // 07777 strips the file type from st_mode. A new file asks for 0666, and the umask 022 leaves
    // 0644.
    EXPECT_EQ(stat_of(path).st_mode & 07777, 0644u);
  }
  // A different umask shows that the mode is not fixed at 0644: 0666 without 077 is 0600.
  umask(077);
  ASSERT_TRUE(save_file(dir_ / "private.md", "x").ok());
  EXPECT_EQ(stat_of(dir_ / "private.md").st_mode & 07777, 0600u);
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"new0.md", "new1.md", "new2.md", "private.md"}));
}

TEST_F(SaveFile, ReplacesLongerFileWithoutTailAndEmptiesWithEmptyContent) {
  const std::string path = dir_ / "note.md";
  write_file(path, "a much longer old content\nwith two lines\n");
  // Five bytes over a much longer text: if the file were written in place without truncation, the
  // end of the old text would still be there.
  ASSERT_TRUE(save_file(path, "short").ok());
  EXPECT_EQ(read_file(path), "short");
  ASSERT_TRUE(save_file(path, "").ok());
  EXPECT_EQ(read_file(path), "");
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"note.md"});
}

TEST_F(SaveFile, KeepsModeAndReplacesTheFileWhole) {
  const std::string path = dir_ / "note.md";
  write_file(path, "old");
  // Not the 0644 a new file would get under the fixture's umask, so a mode that was not carried
  // over shows.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const ino_t old_inode = stat_of(path).st_ino;

  ASSERT_TRUE(save_file(path, "new").ok());
  const struct stat st = stat_of(path);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The old file keeps its inode until the rename, so the copy that replaces it must have a
  // different one.
  EXPECT_NE(st.st_ino, old_inode) << "expected the new content to be renamed into place";
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"note.md"});
}

TEST_F(SaveFile, KeepsOwnerWhereAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another owner";
  const std::string path = dir_ / "note.md";
  write_file(path, "old");
  // The test runs as root, so a replacement would belong to root unless the owner and group were
  // carried over.
  ASSERT_EQ(chown(path.c_str(), test::kNobody, test::kNobody), 0);
  ASSERT_TRUE(save_file(path, "new").ok());
  EXPECT_EQ(stat_of(path).st_uid, test::kNobody);
  EXPECT_EQ(stat_of(path).st_gid, test::kNobody);
  EXPECT_EQ(read_file(path), "new");
}

TEST_F(SaveFile, WritesThroughLinkChainAndLinksStayLinks) {
  ASSERT_EQ(mkdir((dir_ / "real").c_str(), 0755), 0);
  write_file(dir_ / "real/target.md", "old old old");
  ASSERT_EQ(chmod((dir_ / "real/target.md").c_str(), 0600), 0);
  // A relative target counts from the folder of the link, not from the working folder. The second
  // link is absolute, so the chain mixes both kinds.
  ASSERT_EQ(symlink("real/target.md", (dir_ / "first").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "first").c_str(), (dir_ / "second").c_str()), 0);

  ASSERT_TRUE(save_file(dir_ / "second", "new").ok());
  EXPECT_TRUE(S_ISLNK(stat_of(dir_ / "first").st_mode));
  EXPECT_TRUE(S_ISLNK(stat_of(dir_ / "second").st_mode));
  EXPECT_EQ(read_file(dir_ / "real/target.md"), "new");
  // The mode comes from the file at the end of the chain, not from the links.
  EXPECT_EQ(stat_of(dir_ / "real/target.md").st_mode & 07777, 0600u);
  // The real folder, where the content was replaced, holds no temporary file either.
  EXPECT_EQ(entries(dir_ / "real"), std::vector<std::string>{"target.md"});
}

TEST_F(SaveFile, DanglingLinkCreatesItsTarget) {
  ASSERT_EQ(symlink("later.md", (dir_ / "link.md").c_str()), 0);
  ASSERT_TRUE(save_file(dir_ / "link.md", "text").ok());
  EXPECT_TRUE(S_ISLNK(stat_of(dir_ / "link.md").st_mode));
  EXPECT_EQ(read_file(dir_ / "later.md"), "text");
}

TEST_F(SaveFile, HardLinkedFileIsWrittenInPlace) {
  write_file(dir_ / "a.md", "old content, longer");
  ASSERT_EQ(link((dir_ / "a.md").c_str(), (dir_ / "b.md").c_str()), 0);
  // A rename would give a.md a new inode and leave b.md alone with the old content. The same inode
  // with two names shows that the one file was rewritten.
  const ino_t inode = stat_of(dir_ / "a.md").st_ino;

  ASSERT_TRUE(save_file(dir_ / "a.md", "new").ok());
  EXPECT_EQ(stat_of(dir_ / "a.md").st_ino, inode);
  EXPECT_EQ(stat_of(dir_ / "a.md").st_nlink, 2u);
  EXPECT_EQ(read_file(dir_ / "b.md"), "new");
}

TEST_F(SaveFile, FailuresGiveTheSaveMessageAndCreateNothing) {
  ASSERT_EQ(mkdir((dir_ / "folder").c_str(), 0755), 0);
  write_file(dir_ / "file", "x");
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {dir_ / "missing/note.md", "No such file or directory (os error 2)"},
      {dir_ / "missing/deeper/note.md", "No such file or directory (os error 2)"},
      {dir_ / "folder", "Is a directory (os error 21)"},
      {dir_ / "file/note.md", "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto status = save_file(c.path, "text");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Cannot save " + c.path + ": " + c.reason);
  }
  // No missing parent folder was created on the way, and the failed saves left no temporary file.
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"file", "folder"}));
  EXPECT_TRUE(entries(dir_ / "folder").empty());
  EXPECT_EQ(read_file(dir_ / "file"), "x");
}

// --- the write step failing (a full disk, an I/O error) ------------------------------------

ssize_t disk_full(int, const void*, size_t) {
  // Fails the way write does, with -1 and the reason in errno; not a single byte is written.
  errno = ENOSPC;
  return -1;
}

// Writes a few bytes, then fails: the kind of failure that leaves a half-written file behind.
int partial_calls = 0;
// The first call writes at most 4 bytes and reports that number, and each later call fails. Of
// "the new content that does not fit" only "the " reaches the file before ENOSPC.
ssize_t fail_after_a_little(int fd, const void* data, size_t size) {
  if (partial_calls++ > 0) return disk_full(fd, data, size);
  return ::write(fd, data, size < 4 ? size : 4);
}

// Each call is a success that took less than it was given, so the caller has to go on from the
// next byte: 18 calls for "every byte arrives".
ssize_t one_byte_at_a_time(int fd, const void* data, size_t size) {
  return ::write(fd, data, size > 0 ? 1 : 0);
}

TEST_F(SaveFile, FailedWriteLeavesOldContentAndNoTemporaryFile) {
  const std::string path = dir_ / "note.md";
  for (const WriteFunction write_fn : {&disk_full, &fail_after_a_little}) {
    write_file(path, "precious old content");
    // The counter is shared by all the calls, so without this a later run would fail at once and
    // never leave a half-written file.
    partial_calls = 0;
    // The old content can survive a half-finished write only if the new text goes to a separate
    // file first. The errno value comes back as it is, without the wording that save_file adds.
    EXPECT_EQ(replace_file_content(path, "the new content that does not fit", write_fn), ENOSPC);
    EXPECT_EQ(read_file(path), "precious old content");
    EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"note.md"});
  }
  // The same for a new file: nothing is left behind.
  EXPECT_EQ(replace_file_content(dir_ / "new.md", "text", &disk_full), ENOSPC);
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"note.md"});
}

TEST_F(SaveFile, ShortWritesAreCompleted) {
  const std::string path = dir_ / "note.md";
  ASSERT_EQ(replace_file_content(path, "every byte arrives", &one_byte_at_a_time), 0);
  EXPECT_EQ(read_file(path), "every byte arrives");
}

// --- permissions (checked as an ordinary user) ---------------------------------------------

TEST_F(SaveFile, ReadOnlyFolderWithWritableFileIsWrittenInPlace) {
  const std::string folder = dir_ / "locked";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string path = folder + "/note.md";
  write_file(path, "old content, longer");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  // Closed only after the note is in it. From here on no file can be created in the folder, so
  // there is no place for a copy and the note itself has to be written.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  const ino_t inode = stat_of(path).st_ino;

  // Root is not held back by permission bits, so the save runs as an ordinary user.
  EXPECT_EQ(test::run_unprivileged([&] { return replace_file_content(path, "new"); }), 0);
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(stat_of(path).st_ino, inode);
  EXPECT_EQ(entries(folder), std::vector<std::string>{"note.md"});
}

TEST_F(SaveFile, ReadOnlyFileIsRefusedAndLeavesNothingBehind) {
  // The folder is writable, so a replacing rename would work: it must not get the chance.
  const std::string folder = dir_ / "open";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  // The umask of the fixture cuts mkdir's 0777 down to 0755, so the folder is opened to everyone
  // here.
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  const std::string path = folder + "/note.md";
  write_file(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);

  EXPECT_EQ(test::run_unprivileged([&] { return replace_file_content(path, "new"); }), EACCES);
  // With the folder closed too, the other way of saving, writing in place, must give the same
  // refusal.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  EXPECT_EQ(test::run_unprivileged([&] { return replace_file_content(path, "new"); }), EACCES);
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(entries(folder), std::vector<std::string>{"note.md"});
}

TEST_F(SaveFile, SomeoneElsesWritableFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a file owned by another user";
  // In a shared folder the saver may create files but cannot give a replacement the old owner
  // (and, with the sticky bit as on /tmp, may not even replace the file): written in place.
  for (const mode_t folder_mode : {0777u, 01777u}) {
    SCOPED_TRACE(folder_mode);
    // to_string writes the mode in decimal, so the two folders are shared511 and shared1023.
    const std::string folder = dir_ / ("shared" + std::to_string(folder_mode));
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), folder_mode), 0);
    const std::string path = folder + "/note.md";
    write_file(path, "old content, longer");
    // Writable by everyone while root stays the owner, so the saver may change the bytes but
    // cannot hand a new file to root.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);

    EXPECT_EQ(test::run_unprivileged([&] { return replace_file_content(path, "new"); }), 0);
    EXPECT_EQ(read_file(path), "new");
    // Still root's: a replacement made by the unprivileged saver would belong to that user.
    EXPECT_EQ(stat_of(path).st_uid, 0u);
    EXPECT_EQ(entries(folder), std::vector<std::string>{"note.md"});
  }
}

}  // namespace
}  // namespace quiltpad
