// The recovery journal on real files: entries kept whole and private, listed oldest first,
// and nothing that cannot be read breaks the listing or is thrown away.
#include "recovery/journal.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/scratch.h"

namespace quiltpad {
namespace {

using test::entries;
using test::read_file;
using test::ScratchDir;
using test::write_file;
using Names = std::vector<std::string>;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Keeps the order of the list, so comparing the ids also checks how the listing is sorted.
std::vector<std::string> ids(const std::vector<JournalEntry>& list) {
  std::vector<std::string> out;
  for (const auto& entry : list) out.push_back(entry.id);
  return out;
}

TEST(Journal, WritesPrivateEntriesInAPrivateFolderAndListsThemBack) {
  ScratchDir dir;
  const mode_t old_umask = umask(0);  // the modes must not depend on the umask
  const std::string folder = dir / "state/quiltpad/recovery";
  // The carriage return and the Cyrillic letters must come back byte for byte, without any change
  // of line ends or encoding.
  ASSERT_TRUE(journal_write(folder, "doc-1", std::string("/home/u/notes/a.md"), "# A\r\nтекст").ok());
  ASSERT_TRUE(journal_write(folder, "Untitled-2", std::nullopt, "").ok());
  umask(old_umask);

  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(dir / "state"), 0700u);
  EXPECT_EQ(mode_of(folder + "/doc-1.json"), 0600u);
  // Names in the folder are expected in byte order, capital U before small d, whereas the listing
  // below puts doc-1 first because it was saved first.
  EXPECT_EQ(entries(folder), (Names{"Untitled-2.json", "doc-1.json"}));

  const auto list = journal_list(folder);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list.value().size(), 2u);
  const JournalEntry& first = list.value()[0];
  EXPECT_EQ(first.id, "doc-1");
  EXPECT_EQ(first.path, std::optional<std::string>("/home/u/notes/a.md"));
  EXPECT_EQ(first.content, "# A\r\nтекст");
  // g_get_real_time counts microseconds, and the division brings it to the milliseconds of
  // saved_at. It is read after the writes, so it is an upper bound; the lower bound leaves a
  // minute for a slow run.
  const int64_t now_ms = g_get_real_time() / 1000;
  EXPECT_GT(first.saved_at, now_ms - 60000);
  EXPECT_LE(first.saved_at, now_ms);
  EXPECT_EQ(list.value()[1].path, std::nullopt);
  EXPECT_EQ(list.value()[1].content, "");

  // An ordered_json keeps its keys in the order of insertion, so the dump can be compared as text.
  // Only saved_at varies from run to run and is spliced in.
  const nlohmann::ordered_json json = list.value()[1];
  EXPECT_EQ(json.dump(), R"({"id":"Untitled-2","path":null,"content":"","saved_at":)" +
                             std::to_string(list.value()[1].saved_at) + "}");
}

TEST(Journal, ARewriteReplacesTheEntryWholeAndMovesItLast) {
  ScratchDir dir;
  const std::string folder = dir / "recovery";
  ASSERT_TRUE(journal_write(folder, "a", std::nullopt, "first").ok());
  // Two milliseconds between writes give each entry a different saved_at, which is counted in
  // milliseconds. Without the pause two entries could share a time and their order would prove
  // nothing.
  usleep(2000);
  ASSERT_TRUE(journal_write(folder, "b", std::nullopt, "second").ok());
  usleep(2000);
  const std::string big(3 << 20, 'x');
  ASSERT_TRUE(journal_write(folder, "a", std::string("/a.md"), big).ok());
  const auto list = journal_list(folder);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(ids(list.value()), (Names{"b", "a"}));
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, of 3 MiB each, on a
  // failure.
  EXPECT_TRUE(list.value()[1].content == big);
  EXPECT_EQ(entries(folder), (Names{"a.json", "b.json"}));
}

TEST(Journal, RemoveTakesOneEntryAndAMissingOneIsNoError) {
  ScratchDir dir;
  const std::string folder = dir / "recovery";
  ASSERT_TRUE(journal_write(folder, "a", std::nullopt, "x").ok());
  ASSERT_TRUE(journal_write(folder, "b", std::nullopt, "y").ok());
  ASSERT_TRUE(journal_remove(folder, "a").ok());
  ASSERT_TRUE(journal_remove(folder, "a").ok());
  // Neither removing from nor listing a folder that was never made is an error; the listing is
  // simply empty.
  ASSERT_TRUE(journal_remove(dir / "never-made", "a").ok());
  EXPECT_EQ(entries(folder), Names{"b.json"});
  const auto none = journal_list(dir / "never-made");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().empty());
}

TEST(Journal, BadIdsAreRefusedAndTouchNothing) {
  ScratchDir dir;
  const std::string folder = dir / "recovery";
  // Joined to the folder and given its ending, the id "../victim" would name this file. Its
  // unchanged text shows that the id never became a path.
  write_file(dir / "victim.json", "not to be touched");
  // The id with a zero byte needs its length given, or the string would stop after "a". The last
  // one, at 65 characters, is one longer than the longest id accepted at the end of this test.
  const std::vector<std::string> bad = {"",
                                        "../victim",
                                        "a/b",
                                        "a.b",
                                        ".hidden",
                                        "a b",
                                        "a\nb",
                                        "ä",
                                        "a_b",
                                        std::string("a\0b", 3),
                                        std::string(65, 'x')};
  for (const auto& id : bad) {
    SCOPED_TRACE(id);
    const auto written = journal_write(folder, id, std::nullopt, "x");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "Invalid journal id: " + id);
    const auto removed = journal_remove(folder, id);
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error(), "Invalid journal id: " + id);
  }
  // Even the folder has not been made, so an id is checked before anything on disk is touched.
  EXPECT_FALSE(test::exists(folder));
  EXPECT_EQ(read_file(dir / "victim.json"), "not to be touched");
  EXPECT_TRUE(journal_write(folder, std::string(64, 'Z'), std::nullopt, "x").ok());
  EXPECT_TRUE(journal_write(folder, "0-9-AZ-az", std::nullopt, "x").ok());
}

TEST(Journal, UnreadableOrCorruptEntriesAreSkippedAndKept) {
  ScratchDir dir;
  const std::string folder = dir / "recovery";
  ASSERT_TRUE(journal_write(folder, "good", std::nullopt, "kept text").ok());
  // Some of these are whole entries with a single flaw. In other-id.json the id does not match the
  // file name; in bad_name.json it matches, but an underscore is not allowed in an id.
  const std::vector<std::pair<std::string, std::string>> corrupt = {
      {"cut.json", R"({"id":"cut","path":null,"content":"half)"},
      {"empty.json", ""},
      {"array.json", "[1,2]"},
      {"other-id.json", R"({"id":"good","path":null,"content":"x","saved_at":1})"},
      {"no-time.json", R"({"id":"no-time","path":null,"content":"x"})"},
      {"number-path.json", R"({"id":"number-path","path":7,"content":"x","saved_at":1})"},
      {"bad_name.json", R"({"id":"bad_name","path":null,"content":"x","saved_at":1})"},
      {"notes.txt", "not an entry"},
  };
  for (const auto& [name, text] : corrupt) write_file(folder + "/" + name, text);
  ASSERT_EQ(mkdir((folder + "/dir.json").c_str(), 0700), 0);
  // The link dangles until its target is written on the next line. That target is a complete entry
  // with the matching id "link", so it is left out for being a link, not for its content.
  ASSERT_EQ(symlink((dir / "elsewhere.json").c_str(), (folder + "/link.json").c_str()), 0);
  write_file(dir / "elsewhere.json", R"({"id":"link","path":null,"content":"x","saved_at":1})");

  const auto before = entries(folder);
  const auto listed = journal_list(folder);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(ids(listed.value()), Names{"good"});
  EXPECT_EQ(entries(folder), before) << "nothing is deleted";
}

TEST(Journal, LeftoversOfAnInterruptedWriteAreRemovedButNotAWriteInProgress) {
  ScratchDir dir;
  const std::string folder = dir / "recovery";
  ASSERT_TRUE(journal_write(folder, "a", std::nullopt, "x").ok());
  write_file(folder + "/.a.Ab12Cd", "left by a killed write");
  write_file(folder + "/.b.Xy34Zw", "being written");
  const int held = open((folder + "/.b.Xy34Zw").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // The lock stands for a writer still at work. An flock lock belongs to the open file
  // description, so another open of the same file meets it even within this one process.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const auto list = journal_list(folder);
  // Closing releases the lock, so it has to wait until the listing is done.
  close(held);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(ids(list.value()), Names{"a"});
  EXPECT_EQ(entries(folder), (Names{".b.Xy34Zw", "a.json"}));
}

// A child rewrites one entry without end, with two texts in turn, and is killed at random moments:
// the entry always holds one of them whole, and the next listing clears what a kill left behind.
TEST(Journal, KilledWhileWritingLeavesOneWholeEntry) {
  ScratchDir dir;
  const std::string folder = dir / "recovery";
  const std::string first(1 << 20, 'a');
  const std::string second = std::string(2 << 20, 'B') + "\n";
  ASSERT_TRUE(journal_write(folder, "doc", std::nullopt, first).ok());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(journal_write(folder, "doc", std::nullopt, second).ok());
  // Times one write of the larger text to fit the kill delays to the speed of the machine. If it
  // takes 4000 microseconds, delays are drawn from 0 to 12000, so kills fall before, during and
  // between writes. The floor of 200 keeps a very fast write from shrinking the range to almost
  // nothing.
  const auto write_us = std::max<int64_t>(
      200, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
               .count());

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int64_t> delay_us(0, 3 * write_us);
  int kills = 0;
  int left_behind = 0;  // kills that caught a write half-way, its temporary file left
  for (; kills < 100; ++kills) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop, so it cannot go on to run the rest of the test as a
      // second copy. Only the SIGKILL below ends it.
      for (unsigned i = 0;; ++i)
        (void)journal_write(folder, "doc", std::nullopt, i % 2 == 0 ? first : second);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Once the child is reaped, its descriptors are closed and any lock it held is gone, so the
    // listing can treat its temporary file as a leftover.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Counted before journal_list, which clears leftovers. More than one name means that a
    // temporary file lies beside doc.json.
    left_behind += entries(folder).size() > 1 ? 1 : 0;
    const auto list = journal_list(folder);
    ASSERT_TRUE(list.ok()) << list.error();
    ASSERT_EQ(list.value().size(), 1u) << "after kill " << kills;
    const std::string& content = list.value()[0].content;
    // The texts differ in letter and length, 1048576 and 2097153 bytes, so a cut or mixed entry
    // equals neither.
    ASSERT_TRUE(content == first || content == second)
        << "after kill " << kills << ": " << content.size() << " bytes";
    ASSERT_EQ(entries(folder), Names{"doc.json"}) << "after kill " << kills;
  }
  RecordProperty("kills", kills);
  RecordProperty("kills_leaving_a_temporary_file", left_behind);
  EXPECT_GT(left_behind, 0) << "no kill met a write half-way: the test shows nothing";
}

TEST(Journal, FolderFollowsTheStateHome) {
  const char* saved_state = std::getenv("XDG_STATE_HOME");
  const char* saved_home = std::getenv("HOME");
  // Both values are copied before the first setenv, which may invalidate what getenv returned. The
  // state pointer is later only tested for null, to restore an unset variable as unset.
  const std::string keep_state = saved_state != nullptr ? saved_state : "";
  const std::string keep_home = saved_home != nullptr ? saved_home : "";
  // A fixed home lets the fallback paths below be written out in full.
  setenv("HOME", "/home/someone", 1);
  struct Case {
    const char* state;
    const char* folder;
  };
  // Only an absolute state home is used. Unset, empty and relative values all lead to .local/state
  // under HOME.
  for (const Case c : {Case{"/var/state", "/var/state/quiltpad/recovery"},
                       Case{nullptr, "/home/someone/.local/state/quiltpad/recovery"},
                       Case{"", "/home/someone/.local/state/quiltpad/recovery"},
                       Case{"relative/state", "/home/someone/.local/state/quiltpad/recovery"}}) {
    SCOPED_TRACE(c.state != nullptr ? c.state : "unset");
    if (c.state != nullptr) {
      setenv("XDG_STATE_HOME", c.state, 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    EXPECT_EQ(journal_folder(), c.folder);
  }
  if (saved_state != nullptr) {
    setenv("XDG_STATE_HOME", keep_state.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
  setenv("HOME", keep_home.c_str(), 1);
}

}  // namespace
}  // namespace quiltpad
