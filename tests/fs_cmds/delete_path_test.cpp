/*
 * Deletes files, folders and links through delete_path and looks for them in the trash folder on
 * disk, both the item under Trash/files and its record under Trash/info. The fixture points the
 * process at a scratch home before the first test and gives each test a notes folder of its own
 * inside it. The tests then compare what is left in the notes with what arrived in the trash, and
 * check that a failed delete changes nothing and names its path.
 */
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "fs_cmds/manage.h"

namespace quiltpad {
namespace {

using test::entries;
using test::exists;
using test::read_file;
using test::ScratchDir;
using test::write_file;
using Names = std::vector<std::string>;

// A home folder of its own on a real disk (the trash refuses tmpfs), with the notes in it so
// that they go to the home trash under XDG_DATA_HOME. GLib reads HOME and XDG_DATA_HOME once
// per process, so the tests of this suite share one home and trash different names.
class DeletePath : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The variables must be set before anything in
  // the process asks GLib for these folders, since later changes would not be seen.
  static void SetUpTestSuite() {
    root_ = new ScratchDir("/var/tmp");
    home_ = *root_ / "home";
    data_ = home_ + "/.local/share";
    g_mkdir_with_parents(data_.c_str(), 0700);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }

  void SetUp() override {
    // If other tests in the same process made GLib read the variables earlier, the notes would go
    // to a different trash; skipping here keeps the test body from running at all.
    if (data_ != g_get_user_data_dir() || home_ != g_get_home_dir()) {
      GTEST_SKIP() << "GLib had read HOME and XDG_DATA_HOME before this suite";
    }
    // Named after the running test, so the tests can share one home without finding each other's
    // notes.
    notes_ = home_ + "/notes-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(mkdir(notes_.c_str(), 0755), 0);
  }

  static std::string trashed(const std::string& name) { return data_ + "/Trash/files/" + name; }
  static std::string info(const std::string& name) { return data_ + "/Trash/info/" + name + ".trashinfo"; }

  // regex_match has to cover the whole record, so a missing, extra or reordered line fails. The
  // date is checked for its shape only, as the time of deletion is not known in advance.
  static void expect_info_names(const std::string& name, const std::string& former_path) {
    const std::string text = read_file(info(name));
    EXPECT_TRUE(
        std::regex_match(text, std::regex("\\[Trash Info\\]\nPath=" + former_path +
                                          "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << text;
  }

  static inline ScratchDir* root_ = nullptr;
  static inline std::string home_, data_;
  std::string notes_;
};

TEST_F(DeletePath, FileGoesToTheTrashWithItsInfoRecord) {
  write_file(notes_ + "/note.md", "keep me somewhere");
  const auto status = delete_path(notes_ + "/note.md");
  // On a file system where GIO offers no trash there is nothing to test, so that one reason skips;
  // other errors fail at the next line.
  if (!status.ok() && status.error().find("not supported") != std::string::npos)
    GTEST_SKIP() << status.error();
  ASSERT_TRUE(status.ok()) << status.error();

  EXPECT_TRUE(entries(notes_).empty());
  EXPECT_EQ(read_file(trashed("note.md")), "keep me somewhere");
  expect_info_names("note.md", notes_ + "/note.md");
}

TEST_F(DeletePath, FolderGoesToTheTrashAsOneItem) {
  ASSERT_EQ(mkdir((notes_ + "/project").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((notes_ + "/project/sub").c_str(), 0755), 0);
  write_file(notes_ + "/project/sub/a.md", "a");
  ASSERT_TRUE(delete_path(notes_ + "/project").ok());

  EXPECT_TRUE(entries(notes_).empty());
  // The folder keeps its inner structure under a single name, with one record for the project and
  // its former path.
  EXPECT_EQ(entries(trashed("project")), Names{"sub"});
  EXPECT_EQ(read_file(trashed("project/sub/a.md")), "a");
  expect_info_names("project", notes_ + "/project");
}

TEST_F(DeletePath, LinkIsTrashedNotItsTarget) {
  write_file(notes_ + "/target.md", "t");
  ASSERT_EQ(symlink("target.md", (notes_ + "/link.md").c_str()), 0);
  ASSERT_TRUE(delete_path(notes_ + "/link.md").ok());
  EXPECT_EQ(entries(notes_), Names{"target.md"});
  // lstat looks at the link itself. The link's target is relative, and no target.md lies beside it
  // in the trash, so following it would fail.
  struct stat st {};
  ASSERT_EQ(lstat(trashed("link.md").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(DeletePath, FailureLeavesEverythingAndNamesThePath) {
  const std::string missing = notes_ + "/missing.md";
  const auto status = delete_path(missing);
  ASSERT_FALSE(status.ok());
  // rfind from position 0 can match only at the start, which makes this a test for the prefix; the
  // reason after it is not compared.
  EXPECT_EQ(status.error().rfind("Cannot delete " + missing + ": ", 0), 0u) << status.error();

  // An empty path is no item (GIO alone would take it for the working folder).
  EXPECT_EQ(delete_path("").error(), "Cannot delete : No such file or directory (os error 2)");
  EXPECT_FALSE(exists(trashed("missing.md")));
}

}  // namespace
}  // namespace quiltpad
