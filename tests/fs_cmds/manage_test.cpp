/*
 * Exercises creating, renaming and moving items in a scratch folder. The tests compare exact error
 * texts and then list the folders or read the files, so a refused call is also shown to have
 * changed nothing. They start from an empty notes_ folder and a fixed umask, which makes the
 * expected permission bits exact. The order of the checks inside the functions is part of what is
 * tested, since it decides which message the caller sees when several things are wrong.
 */
#include "fs_cmds/manage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/scratch.h"

namespace quiltpad {
namespace {

using test::entries;
using test::read_file;
using test::ScratchDir;
using test::write_file;
using Names = std::vector<std::string>;

class Manage : public ::testing::Test {
 protected:
  void SetUp() override {
    // With 022 a file requested as 0666 becomes 0644 and a folder requested as 0777 becomes 0755,
    // whatever umask the test was started with. The umask belongs to the whole process, so
    // TearDown has to put the old one back.
    old_umask_ = umask(022);
    ASSERT_EQ(mkdir(notes_.c_str(), 0755), 0);
  }
  void TearDown() override { umask(old_umask_); }

  // Returns file type and permission bits together, hence comparisons such as S_IFREG | 0644. A
  // link reports itself and not its target.
  static mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
  }

  ScratchDir dir_;
  // Built from dir_, so it must stay declared after it: members are initialised in declaration
  // order.
  const std::string notes_ = dir_ / "notes";
  mode_t old_umask_ = 0;
};

// --- create_file and create_folder ---------------------------------------------------------

TEST_F(Manage, CreateFileAddsMdOnlyToNamesWithoutADot) {
  // A dot in any position counts, even the leading one of ".hidden" or those of "...", so only
  // "notes" and the Cyrillic name gain ".md".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"notes", "notes.md"},  {"notes.md", "notes.md"},         {"a.b", "a.b"},
      {".hidden", ".hidden"}, {"report.final", "report.final"}, {"Заметка", "Заметка.md"},
      {"...", "..."},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    const auto created = create_file(notes_, name);
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_EQ(created.value(), notes_ + "/" + file);
    EXPECT_EQ(read_file(created.value()), "");
    EXPECT_EQ(mode_of(created.value()), S_IFREG | 0644);
    // Both "notes" and "notes.md" end up as notes.md; without this removal the second case would
    // fail because the file already exists.
    ASSERT_EQ(unlink(created.value().c_str()), 0);
  }
}

TEST_F(Manage, CreateFolderKeepsTheNameAndUsesTheUmask) {
  const auto created = create_folder(notes_, "projects");
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created.value(), notes_ + "/projects");
  EXPECT_EQ(mode_of(created.value()), S_IFDIR | 0755);

  // The parent may be given with a trailing slash, or through a link.
  ASSERT_EQ(symlink("notes", (dir_ / "link").c_str()), 0);
  // The slash is not doubled in the returned path. In the link case below, the result keeps the
  // caller's spelling through the link while the file lands in the real folder.
  EXPECT_EQ(create_folder(notes_ + "/", "b").value(), notes_ + "/b");
  EXPECT_EQ(create_file(dir_ / "link", "c").value(), dir_ / "link/c.md");
  EXPECT_EQ(entries(notes_), (Names{"b", "c.md", "projects"}));
}

TEST_F(Manage, NameRuleComesFirstAndTouchesNothing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Name cannot be empty"},
      {".", "Name cannot be '.' or '..'"},
      {"..", "Name cannot be '.' or '..'"},
      {"sub/x", "Name cannot contain path separators"},
      {"sub\\x", "Name cannot contain path separators"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    // With the missing parent both arguments are bad, and the message about the name must win.
    for (const std::string& parent : {notes_, dir_ / "missing"}) {
      EXPECT_EQ(create_file(parent, name).error(), message);
      EXPECT_EQ(create_folder(parent, name).error(), message);
    }
  }
  EXPECT_TRUE(entries(notes_).empty());
  // The missing parent must not have been created on the way.
  EXPECT_EQ(entries(dir_.path()), Names{"notes"});
}

TEST_F(Manage, ParentThatIsNoFolderIsRefused) {
  write_file(dir_ / "file.md", "x");
  ASSERT_EQ(symlink("gone", (dir_ / "dangling").c_str()), 0);
  // The empty parent is refused like the others, and its message begins with a space because
  // nothing precedes " is not a directory". The dangling link is refused because its target is
  // what has to be a folder.
  for (const std::string& parent : {dir_ / "missing", dir_ / "file.md", dir_ / "dangling", std::string()}) {
    SCOPED_TRACE(parent);
    EXPECT_EQ(create_file(parent, "a").error(), parent + " is not a directory");
    EXPECT_EQ(create_folder(parent, "a").error(), parent + " is not a directory");
  }
  EXPECT_EQ(entries(dir_.path()), (Names{"dangling", "file.md", "notes"}));
}

TEST_F(Manage, CreateFileNeverReplacesAnything) {
  write_file(notes_ + "/a.md", "keep me");
  ASSERT_EQ(mkdir((notes_ + "/folder.md").c_str(), 0755), 0);
  EXPECT_EQ(create_file(notes_, "a").error(), notes_ + "/a.md already exists");
  // A folder under the wanted name blocks a new file just as a file does.
  EXPECT_EQ(create_file(notes_, "folder.md").error(), notes_ + "/folder.md already exists");
  EXPECT_EQ(read_file(notes_ + "/a.md"), "keep me");

  // A dangling link passes the existence check; the exclusive creation still refuses it
  // and does not create the link's target.
  ASSERT_EQ(symlink("target.md", (notes_ + "/link.md").c_str()), 0);
  // The wording tells the two refusals apart: "already exists" comes from the check, the system
  // error text from the creation itself.
  EXPECT_EQ(create_file(notes_, "link.md").error(),
            "Cannot create file " + notes_ + "/link.md: File exists (os error 17)");
  EXPECT_FALSE(test::exists(notes_ + "/target.md"));
}

TEST_F(Manage, CreateFolderOverAnExistingItemFailsWithTheSystemError) {
  ASSERT_EQ(mkdir((notes_ + "/sub").c_str(), 0755), 0);
  write_file(notes_ + "/file", "x");
  // Unlike create_file, create_folder has no "already exists" text of its own; the system's EEXIST
  // shows through, whether a folder or a file is in the way.
  EXPECT_EQ(create_folder(notes_, "sub").error(),
            "Cannot create folder " + notes_ + "/sub: File exists (os error 17)");
  EXPECT_EQ(create_folder(notes_, "file").error(),
            "Cannot create folder " + notes_ + "/file: File exists (os error 17)");
}

TEST_F(Manage, CreationRefusedByTheSystem) {
  // 0555 leaves the folder readable and searchable but not writable, so it still passes as a
  // parent and only the creation fails.
  ASSERT_EQ(chmod(notes_.c_str(), 0555), 0);
  // The superuser would not be held back by the folder's bits. The texts are compared inside the
  // call and only 0 or 1 comes out, to be asserted afterwards.
  const int status = test::run_unprivileged([&] {
    const std::string file = create_file(notes_, "a").error();
    const std::string folder = create_folder(notes_, "b").error();
    return file == "Cannot create file " + notes_ + "/a.md: Permission denied (os error 13)" &&
                   folder == "Cannot create folder " + notes_ + "/b: Permission denied (os error 13)"
               ? 0
               : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(entries(notes_).empty());
}

// --- rename_path and move_to_dir -----------------------------------------------------------

TEST_F(Manage, RenameInTheSameFolder) {
  write_file(notes_ + "/a.md", "text");
  // The second argument is a bare name, and the result stays in the parent of the first path.
  ASSERT_TRUE(rename_path(notes_ + "/a.md", "b.md").ok());
  EXPECT_EQ(entries(notes_), Names{"b.md"});
  EXPECT_EQ(read_file(notes_ + "/b.md"), "text");

  ASSERT_EQ(mkdir((notes_ + "/folder").c_str(), 0755), 0);
  write_file(notes_ + "/folder/inner.md", "inner");
  ASSERT_TRUE(rename_path(notes_ + "/folder/", "renamed").ok());  // a trailing "/" is ignored
  EXPECT_EQ(read_file(notes_ + "/renamed/inner.md"), "inner");
}

TEST_F(Manage, RenameNeverReplaces) {
  write_file(notes_ + "/a.md", "a");
  write_file(notes_ + "/b.md", "b");
  ASSERT_EQ(mkdir((notes_ + "/sub").c_str(), 0755), 0);
  // A plain rename() would silently replace the file b.md, so that refusal cannot be left to its
  // default behaviour.
  for (const std::string name : {"b.md", "sub"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(rename_path(notes_ + "/a.md", name).error(), notes_ + "/" + name + " already exists");
  }
  EXPECT_EQ(entries(notes_), (Names{"a.md", "b.md", "sub"}));
  EXPECT_EQ(read_file(notes_ + "/b.md"), "b");
}

TEST_F(Manage, RenameRefusesNamesThatLeaveTheFolder) {
  write_file(notes_ + "/a.md", "a");
  ASSERT_EQ(mkdir((notes_ + "/sub").c_str(), 0755), 0);
  struct Case {
    std::string new_name;
    std::string message;
  };
  // Joined unchecked, "../../out.md" would climb out of notes_, and an absolute name would replace
  // the folder part altogether, as join_name lets it. The backslash is refused too, although Linux
  // allows it in a file name.
  const std::vector<Case> cases = {
      {"", "Name cannot be empty"},
      {".", "Name cannot be '.' or '..'"},
      {"..", "Name cannot be '.' or '..'"},
      {"sub/a.md", "Name cannot contain path separators"},
      {"../../out.md", "Name cannot contain path separators"},
      {notes_ + "/back.md", "Name cannot contain path separators"},  // an absolute name
      {"sub\\a.md", "Name cannot contain path separators"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.new_name);
    EXPECT_EQ(rename_path(notes_ + "/a.md", c.new_name).error(), c.message);
  }
  // Checked before anything else, as for a new item.
  EXPECT_EQ(rename_path("/", "a/b").error(), "Name cannot contain path separators");
  EXPECT_EQ(entries(notes_), (Names{"a.md", "sub"}));
  EXPECT_TRUE(entries(notes_ + "/sub").empty());
  EXPECT_EQ(read_file(notes_ + "/a.md"), "a");
}

TEST_F(Manage, RenameOrMoveWithoutParentOrName) {
  EXPECT_EQ(rename_path("/", "x").error(), "/ has no parent directory");
  // The path is put into the message as given, so an empty one leaves only the leading space.
  EXPECT_EQ(rename_path("", "x").error(), " has no parent directory");
  EXPECT_EQ(move_to_dir("/", notes_).error(), "/ has no file name");
  // A path ending in ".." has no last name to keep, so no destination can be built from it.
  EXPECT_EQ(move_to_dir(notes_ + "/..", notes_).error(), notes_ + "/.. has no file name");
  EXPECT_TRUE(entries(notes_).empty());
}

TEST_F(Manage, MoveToDirKeepsTheName) {
  write_file(notes_ + "/a.md", "a");
  ASSERT_EQ(mkdir((notes_ + "/box").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((notes_ + "/folder").c_str(), 0755), 0);
  write_file(notes_ + "/folder/.hidden", "h");

  ASSERT_TRUE(move_to_dir(notes_ + "/a.md", notes_ + "/box").ok());
  // The folder must land as box/folder although both arguments end in a slash.
  ASSERT_TRUE(move_to_dir(notes_ + "/folder/", notes_ + "/box/").ok());
  EXPECT_EQ(entries(notes_), Names{"box"});
  EXPECT_EQ(entries(notes_ + "/box"), (Names{"a.md", "folder"}));
  EXPECT_EQ(read_file(notes_ + "/box/folder/.hidden"), "h");
}

TEST_F(Manage, MoveIntoTheFolderThatHoldsItExists) {
  write_file(notes_ + "/a.md", "a");
  // The destination built from the folder and the kept name is the source itself, so moving an
  // item to where it already is counts as an error, not as a silent success.
  EXPECT_EQ(move_to_dir(notes_ + "/a.md", notes_).error(), notes_ + "/a.md already exists");
  EXPECT_EQ(read_file(notes_ + "/a.md"), "a");
}

TEST_F(Manage, FolderIsNeverMovedIntoItself) {
  const std::string folder = notes_ + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
  write_file(folder + "/sub/a.md", "a");
  // The link's target is relative to notes_, so shortcut leads to folder/sub. Comparing the path
  // texts alone would not show that it lies inside the folder being moved.
  ASSERT_EQ(symlink("folder/sub", (notes_ + "/shortcut").c_str()), 0);
  const std::string refused = "Cannot move " + folder + ": Invalid argument (os error 22)";

  EXPECT_EQ(move_to_dir(folder, folder).error(), refused);
  EXPECT_EQ(move_to_dir(folder, folder + "/sub").error(), refused);
  EXPECT_EQ(move_to_dir(folder, notes_ + "/shortcut").error(), refused);    // below it, through a link
  // folder/new does not exist, yet the answer is EINVAL and not ENOENT: lying below the source
  // outweighs the missing destination.
  EXPECT_EQ(move_to_dir(folder, folder + "/new/deeper").error(), refused);  // below it, not there yet

  EXPECT_EQ(entries(folder), Names{"sub"});
  EXPECT_EQ(entries(folder + "/sub"), Names{"a.md"});
}

TEST_F(Manage, MoveIntoSomethingThatIsNoFolderFails) {
  write_file(notes_ + "/a.md", "a");
  write_file(notes_ + "/plain.txt", "p");
  // The destination becomes plain.txt/a.md, whose parent is a file, hence ENOTDIR. The next case
  // has a good destination folder, so its ENOENT speaks of the source.
  EXPECT_EQ(move_to_dir(notes_ + "/a.md", notes_ + "/plain.txt").error(),
            "Cannot move " + notes_ + "/a.md: Not a directory (os error 20)");
  EXPECT_EQ(move_to_dir(notes_ + "/missing.md", dir_.path()).error(),
            "Cannot move " + notes_ + "/missing.md: No such file or directory (os error 2)");
  EXPECT_EQ(entries(notes_), (Names{"a.md", "plain.txt"}));
}

}  // namespace
}  // namespace quiltpad
