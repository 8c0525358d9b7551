// A failing command tells what kind of failure it was beside its message, so
// the page can act on the cause without reading the text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app/dispatch/command_table.h"
#include "common/scratch.h"

namespace quiltpad {
namespace {

// Runs the command on the calling thread with a default context, with no worker queue between. An
// unknown name comes back as a failure too, so a misspelt command in the table is caught by the
// message check, not by a null dereference.
Result<Json> run(std::string_view name, const Json& args) {
  const Command* command = find_command(name);
  if (command == nullptr) return Error{"no command " + std::string(name)};
  return command->run(args, CommandContext{});
}

struct KindCase {
  const char* what;
  const char* command;
  Json args;
  ErrorKind kind;
  const char* message_end;  // the message ends with the system's words for it
};

TEST(ErrorKinds, EachFailureCarriesTheKindOfItsCause) {
  test::ScratchDir dir;
  const std::string folder = dir / "folder";
  const std::string file = dir / "note.md";
  mkdir(folder.c_str(), 0755);
  test::write_file(file, "# Note\n");
  // 0xE9 is a whole letter in Latin-1, but in UTF-8 it opens a three-byte sequence, which the
  // newline after it cannot continue.
  test::write_file(dir / "latin1.md", "caf\xE9\n");
  test::write_file(dir / "taken.md", "taken\n");

  // The rows share one folder, so a row must leave the files as later rows expect them. /dev/full
  // is the Linux device whose writes fail with ENOSPC, so that row needs no full disk.
  const KindCase cases[] = {
      {"a file that is not there", "read_file_meta", Json{{"path", dir / "gone.md"}}, ErrorKind::not_found,
       "No such file or directory (os error 2)"},
      {"a folder read as a file", "read_file_meta", Json{{"path", folder}}, ErrorKind::is_a_directory,
       "Is a directory (os error 21)"},
      {"text that is not UTF-8", "open_file", Json{{"path", dir / "latin1.md"}}, ErrorKind::invalid_data,
       "stream did not contain valid UTF-8"},
      {"a save into a folder that is not there", "save_file",
       Json{{"path", dir / "none/a.md"}, {"content", "x"}}, ErrorKind::not_found,
       "No such file or directory (os error 2)"},
      {"a save below a file", "save_file", Json{{"path", file + "/a.md"}, {"content", "x"}},
       ErrorKind::not_a_directory, "Not a directory (os error 20)"},
      {"a save over a folder", "save_file", Json{{"path", folder}, {"content", "x"}},
       ErrorKind::is_a_directory, "Is a directory (os error 21)"},
      {"a save onto a full disk", "save_file", Json{{"path", "/dev/full"}, {"content", "x"}},
       ErrorKind::no_space, "No space left on device (os error 28)"},
      {"a new file where one is", "create_file", Json{{"parentDir", dir.path()}, {"name", "taken.md"}},
       ErrorKind::exists, "already exists"},
      {"a new folder where one is", "create_folder", Json{{"parentDir", dir.path()}, {"name", "folder"}},
       ErrorKind::exists, "File exists (os error 17)"},
      {"a new file in a file", "create_file", Json{{"parentDir", file}, {"name", "a"}},
       ErrorKind::not_a_directory, "is not a directory"},
      {"a name with a separator", "create_file", Json{{"parentDir", dir.path()}, {"name", "a/b"}},
       ErrorKind::invalid_input, "Name cannot contain path separators"},
      {"a rename onto a taken name", "rename_path", Json{{"from", file}, {"newName", "taken.md"}},
       ErrorKind::exists, "already exists"},
      {"a listing of a file", "list_dir", Json{{"path", file}}, ErrorKind::not_a_directory,
       "Not a directory (os error 20)"},
      {"a missing argument", "save_file", Json{{"path", file}}, ErrorKind::invalid_input,
       "missing required key content"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = run(c.command, c.args);
    // The kind and message read below exist only for a failure; a row that succeeds ends the whole
    // test here.
    ASSERT_FALSE(result.ok());
    // Kinds are compared by name so that a mismatch prints words; the std::string on one side
    // makes it a comparison of characters.
    EXPECT_EQ(error_kind_name(result.error_kind()), std::string(error_kind_name(c.kind)));
    // Only the end is compared, which leaves room for a varying beginning such as a path in the
    // scratch folder.
    EXPECT_TRUE(result.error().ends_with(c.message_end)) << result.error();
  }
  // The refused create and rename must also have left the file in their way untouched.
  EXPECT_EQ(test::read_file(dir / "taken.md"), "taken\n");
}

TEST(ErrorKinds, AFileTheUserMayNotWriteIsDenied) {
  test::ScratchDir dir;
  const std::string locked = dir / "locked";
  // Mode 0555 lets everyone list and enter the folder but not add names to it.
  mkdir(locked.c_str(), 0555);
  // As a user who may read the folder but not write in it.
  const int status = test::run_unprivileged([&] {
    const auto saved = run("save_file", Json{{"path", locked + "/a.md"}, {"content", "x"}});
    const auto created = run("create_file", Json{{"parentDir", locked}, {"name", "b"}});
    const bool denied = !saved.ok() && saved.error_kind() == ErrorKind::denied && !created.ok() &&
                        created.error_kind() == ErrorKind::denied &&
                        saved.error().ends_with("Permission denied (os error 13)");
    // A test failure recorded in the child would be lost with it, so the verdict travels as the
    // exit status.
    return denied ? 0 : 1;
  });
  // Also fails on 120, when the child could not change user, and on -1, when it could not be
  // started or did not exit normally.
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace quiltpad
