// Saves that must not overwrite another program's change: the page passes what it last read of
// the file, and the save refuses when the file on disk is no longer that, up to the moment the
// new content takes its place; a read-back that differs from what was written is reported too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "fs_cmds/compare_swap.h"
#include "fs_cmds/document.h"
#include "fs_cmds/replace_file.h"

namespace quiltpad {
namespace {

using test::entries;
using test::read_file;
using test::ScratchDir;
using test::write_file;
using Names = std::vector<std::string>;

// Stamps the file as a page would after reading it. The checks are EXPECT because ASSERT needs a
// function returning void; after a failed read the caller goes on with an empty Stamp and the test
// is already marked failed.
Stamp stamp_read(const std::string& path) {
  const auto meta = read_file_meta(path);
  EXPECT_TRUE(meta.ok()) << meta.error();
  if (!meta.ok()) return {};
  return Stamp{meta.value().size, meta.value().mtime_ns, meta.value().hash};
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// Sets the access and modification times together and leaves the bytes alone, so only the time
// part of a stamp changes.
void set_mtime(const std::string& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Writes over a file where it is, as a program that truncates and writes does.
void write_in_place(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

TEST(CheckedSave, OutcomeFollowsWhatHappenedToTheFileSinceItWasRead) {
  struct Case {
    const char* label;
    // A second name for the same file exists, and both names must still lead to one file
    // afterwards.
    bool hard_linked;  // written in place
    // What another program does between the page's read and the save; the text it leaves, if any.
    std::function<void(const std::string& path)> meanwhile;
    // Follows the content, not the time: a file that was only touched, or rewritten with equal
    // bytes, has a new mtime and is still saved over. A removed file has no text to lose, so the
    // save creates it again.
    bool expect_written;
  };
  const std::vector<Case> cases = {
      {"untouched", false, nullptr, true},
      {"untouched, hard-linked", true, nullptr, true},
      {"written over", false, [](const std::string& p) { write_in_place(p, "their text"); }, false},
      {"written over, hard-linked", true, [](const std::string& p) { write_in_place(p, "their text"); },
       false},
      {"same length, other bytes", false, [](const std::string& p) { write_in_place(p, "the  0ld text"); },
       false},
      {"replaced by rename", false,
       [](const std::string& p) {
         write_file(p + ".new", "their text");
         ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
       },
       false},
      // Nothing of anyone's text is lost by these.
      {"only touched", false, [](const std::string& p) { set_mtime(p, 1600000000); }, true},
      {"written again with the same text", false,
       [](const std::string& p) { write_in_place(p, "the old text"); }, true},
      {"removed", false, [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const std::string path = dir / "note.md";
    write_file(path, "the old text");
    if (c.hard_linked) {
      ASSERT_EQ(link(path.c_str(), (dir / "other.md").c_str()), 0);
    }
    // Taken before anything happens to the file; compared at the end for the hard-linked cases,
    // where a replacement by rename would give the path another inode.
    const ino_t inode = inode_of(path);
    const Stamp read = stamp_read(path);
    if (c.meanwhile) c.meanwhile(path);
    // State after the other program and before the save. It has to be captured here, because a
    // save that wrongly went through would destroy the evidence.
    const bool existed = test::exists(path);
    const std::string before = existed ? read_file(path) : "";
    const std::optional<Stamp> on_disk = existed ? std::optional<Stamp>(stamp_read(path)) : std::nullopt;

    const auto outcome = save_file_checked(path, "my new text", read);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    ASSERT_TRUE(outcome.value().stamp.has_value());
    if (c.expect_written) {
      EXPECT_EQ(outcome.value().status, SaveStatus::saved);
      EXPECT_EQ(read_file(path), "my new text");
      // The returned stamp must equal a fresh reading, so the page can pass it as the expectation
      // of its next save without reading the file again.
      EXPECT_EQ(*outcome.value().stamp, stamp_read(path));
      EXPECT_EQ(outcome.value().stamp->hash, sha256_hex("my new text"));
    } else {
      EXPECT_EQ(outcome.value().status, SaveStatus::changed);
      EXPECT_EQ(read_file(path), before) << "another program's text was overwritten";
      // A refusal hands back the stamp of what is on disk now, not the one the page passed in.
      EXPECT_EQ(outcome.value().stamp, on_disk);
    }
    if (c.hard_linked) {
      // Holds for saved and refused cases alike: a rename would leave other.md with the old text
      // while note.md got the new one.
      EXPECT_EQ(read_file(dir / "other.md"), read_file(path));
      EXPECT_EQ(inode_of(path), inode);
    }
    // No temporary copy may stay in the folder, whether the save went through or was refused.
    EXPECT_EQ(entries(dir.path()), c.hard_linked ? (Names{"note.md", "other.md"}) : Names{"note.md"});
  }
}

TEST(CheckedSave, NoExpectationWritesAndReadsBack) {
  ScratchDir dir;
  // The order matters: both rounds use the same folder, and the first save creates the note.md
  // that the second round overwrites.
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists);
    const std::string path = dir / "note.md";
    if (exists) write_file(path, "someone's text, overwritten as the user confirmed");
    // With nullopt there is nothing to compare with, so whatever is at the path is replaced. The
    // result still carries a stamp of the file as it stands after the write.
    const auto outcome = save_file_checked(path, "text", std::nullopt);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome.value().status, SaveStatus::saved);
    EXPECT_EQ(outcome.value().stamp, stamp_read(path));
    EXPECT_EQ(read_file(path), "text");
  }
}

TEST(CheckedSave, FailuresKeepTheSaveMessage) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  // Matches nothing at either path. A path that cannot be saved to has to give the error with its
  // reason, not the status "changed".
  const Stamp some{3, "0", sha256_hex("abc")};
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {dir / "missing/note.md", "No such file or directory (os error 2)"},
      {dir / "folder", "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    for (const auto& expected : {std::optional<Stamp>(), std::optional<Stamp>(some)}) {
      SCOPED_TRACE(c.path + (expected ? " with a stamp" : " without"));
      const auto outcome = save_file_checked(c.path, "text", expected);
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error(), "Cannot save " + c.path + ": " + c.reason);
    }
  }
  EXPECT_EQ(entries(dir.path()), Names{"folder"});
}

// ordered_json keeps the order of insertion, so comparing the dumped text fixes the order of the
// keys as well as their values. A missing stamp is written as null, not left out.
TEST(CheckedSave, SerialisesStatusThenStamp) {
  const nlohmann::ordered_json saved = SaveOutcome{SaveStatus::saved, Stamp{2, "15", "ab"}};
  EXPECT_EQ(saved.dump(), R"({"status":"saved","stamp":{"size":2,"mtime_ns":"15","hash":"ab"}})");
  const nlohmann::ordered_json gone = SaveOutcome{SaveStatus::changed, std::nullopt};
  EXPECT_EQ(gone.dump(), R"({"status":"changed","stamp":null})");
}

// --- another program writing while the save runs ------------------------------------------

std::string seam_path;
// The seam functions below get no argument for a test's own data, so the action reaches them
// through this global. The actions capture locals of a test by reference, which is why each test
// clears it right after the save.
std::function<void()> seam_action;
// Has to be set back to 0 before a save that uses act_on_first_write, or the action does not run.
int seam_calls = 0;

// Runs the action before the first byte of the new content is written, then writes as usual. Later
// calls find the counter above 0 and only write. The action itself uses the system's write, so it
// does not come back in here.
ssize_t act_on_first_write(int fd, const void* data, size_t size) {
  if (seam_calls++ == 0 && seam_action) seam_action();
  return ::write(fd, data, size);
}

// Has no counter, unlike the one above: the action runs at every call.
void act_after_replace(const std::string&) {
  if (seam_action) seam_action();
}

TEST(CheckedSave, ChangeWhileTheCopyIsWrittenIsRefused) {
  ScratchDir dir;
  const std::string path = dir / "note.md";
  write_file(path, "the old text");
  // Read before the action is set up, so at the start of the save the file still matches; only a
  // look taken after the writing began can notice the change.
  const Stamp read = stamp_read(path);
  seam_calls = 0;
  seam_action = [&] { write_in_place(path, "their text"); };
  SaveSeams seams;
  seams.write_fn = &act_on_first_write;
  const auto outcome = save_file_checked(path, "my new text", read, seams);
  seam_action = nullptr;
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome.value().status, SaveStatus::changed);
  EXPECT_EQ(read_file(path), "their text");
  EXPECT_EQ(outcome.value().stamp->hash, sha256_hex("their text"));
  // The copy begun for the new text is gone as well, though its writing had succeeded.
  EXPECT_EQ(entries(dir.path()), Names{"note.md"});
}

TEST(CheckedSave, ChangeBetweenTheReplacementAndTheReadBackIsReportedNotTakenAsSaved) {
  struct Case {
    const char* label;
    bool hard_linked;
    bool removed;  // the other program removes the file instead
  };
  // The hard-linked case is there because such a file is written in place with no rename, and the
  // seam has to be reached on that way too.
  for (const Case c : {Case{"renamed into place", false, false}, Case{"written in place", true, false},
                       Case{"removed after the save", false, true}}) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const std::string path = dir / "note.md";
    write_file(path, "the old text");
    if (c.hard_linked) {
      ASSERT_EQ(link(path.c_str(), (dir / "other.md").c_str()), 0);
    }
    seam_action = [&] {
      if (c.removed) {
        unlink(path.c_str());
      } else {
        write_in_place(path, "their text");
      }
    };
    SaveSeams seams;
    seams.after_replace = &act_after_replace;
    // The stamp is an argument, so it is taken before the save starts and describes the old text.
    // The save therefore passes its checks and puts its text in place; only the read-back can find
    // the difference.
    const auto outcome = save_file_checked(path, "my new text", stamp_read(path), seams);
    seam_action = nullptr;
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome.value().status, SaveStatus::changed);
    if (c.removed) {
      // Nothing is left to stamp, so "changed" comes without one, and the checks on content below
      // do not apply.
      EXPECT_EQ(outcome.value().stamp, std::nullopt);
      continue;
    }
    EXPECT_EQ(outcome.value().stamp, stamp_read(path));
    EXPECT_EQ(outcome.value().stamp->hash, sha256_hex("their text"));
    // Even a page that took its own text for the file's would have its next save refused.
    const Stamp mine{11, "0", sha256_hex("my new text")};
    const auto next = save_file_checked(path, "my newer text", mine);
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_EQ(next.value().status, SaveStatus::changed);
    EXPECT_EQ(read_file(path), "their text");
  }
}

// A check that lets another program write at the very last moment: after the last look and
// before the new content takes the old one's place.
class LateWriter final : public ReplaceCheck {
 public:
  LateWriter(Stamp expected, std::function<void()> write)
      : inner_(std::move(expected)), write_(std::move(write)) {}
  // Asks the real check first and writes only after it has answered 0, so the change comes too
  // late for that look. std::exchange empties write_ before calling it, which limits the write to
  // one even if this is called again.
  int before_replace(const std::string& target) override {
    const int verdict = inner_.before_replace(target);
    if (verdict == 0 && write_) std::exchange(write_, nullptr)();
    return verdict;
  }
  // Passed on unchanged: since the first look has already approved the file, the late change can
  // only be found here, in the file that was swapped out.
  int after_swap(const std::string& displaced) override { return inner_.after_swap(displaced); }

 private:
  SwapCheck inner_;
  std::function<void()> write_;
};

TEST(CheckedSave, ChangeInTheLastInstantBeforeTheRenameIsUndone) {
  struct Case {
    const char* label;
    std::function<void(const std::string&)> write;
  };
  const std::vector<Case> cases = {
      {"written in place", [](const std::string& p) { write_in_place(p, "their text"); }},
      {"replaced by rename",
       [](const std::string& p) {
         write_file(p + ".new", "their text");
         rename((p + ".new").c_str(), p.c_str());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const std::string path = dir / "note.md";
    write_file(path, "the old text");
    // The stamp is taken while the check is being built, before the late write, so it describes
    // "the old text".
    LateWriter check(stamp_read(path), [&] { c.write(path); });
    ReplaceOptions options;
    options.check = &check;
    // Called directly, since the check is handed over in the options. The result is the bare code
    // kFileChanged, not a SaveOutcome with a stamp.
    EXPECT_EQ(replace_file_content(path, "my new text", options), kFileChanged);
    // The other program's text is back under its name, and neither the new content nor the name
    // used for the swap remains.
    EXPECT_EQ(read_file(path), "their text");
    EXPECT_EQ(entries(dir.path()), Names{"note.md"});
  }
}

// In a shared folder with the sticky bit, someone else's file cannot be replaced by a rename: it is
// written in place, still only while it holds what the page read.
TEST(CheckedSave, SomeoneElsesFileInAStickyFolderIsCheckedAndWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a file owned by another user";
  ScratchDir dir;
  const std::string folder = dir / "shared";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  // mkdir's mode is reduced by the umask, so the full mode with the sticky bit is set separately.
  ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
  const std::string path = folder + "/note.md";
  write_file(path, "the old text");
  // Anyone may write to the file, yet it belongs to root: the unprivileged saver can change its
  // bytes but not rename over it.
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  const ino_t inode = inode_of(path);
  const Stamp read = stamp_read(path);
  // The result comes back as a number: 1 means the first save did not go through, 2 that the
  // second was not refused, 0 that both went as expected.
  const int outcome = test::run_unprivileged([&]() -> int {
    const auto saved = save_file_checked(path, "my new text", read);
    if (!saved.ok() || saved.value().status != SaveStatus::saved) return 1;
    // Uses the same stamp again. It described "the old text" and is out of date once the first
    // save has written, so writing in place must refuse it too.
    const auto refused = save_file_checked(path, "my newer text", read);
    if (!refused.ok() || refused.value().status != SaveStatus::changed) return 2;
    return 0;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(read_file(path), "my new text");
  // The same inode shows that the file was written in place and not replaced.
  EXPECT_EQ(inode_of(path), inode);
  EXPECT_EQ(entries(folder), Names{"note.md"});
}

TEST(CheckedSave, LockHeldByAnotherProgramDelaysThenRefusesTheSave) {
  ScratchDir dir;
  const std::string path = dir / "note.md";
  write_file(path, "the old text");
  const Stamp read = stamp_read(path);
  const int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // A flock lock belongs to the open file description, so this one stands in the way of a
  // descriptor the save opens itself, even within one process.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const auto refused = save_file_checked(path, "my new text", read);
  ASSERT_FALSE(refused.ok());
  // An error and not the status "changed": the file still holds what the page read, it just could
  // not be locked.
  EXPECT_EQ(refused.error(), "Cannot save " + path + ": Resource temporarily unavailable (os error 11)");
  EXPECT_EQ(read_file(path), "the old text");
  // Closing the only descriptor releases the lock. Nothing was written meanwhile, so the same
  // stamp is still good for the second try.
  close(held);
  const auto saved = save_file_checked(path, "my new text", read);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value().status, SaveStatus::saved);
  EXPECT_EQ(entries(dir.path()), Names{"note.md"});
}

}  // namespace
}  // namespace quiltpad
