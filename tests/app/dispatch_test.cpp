/*
 * Checks the program's named commands from the outside: a name is looked up in the command table,
 * the command gets JSON arguments and a context, and the JSON value or exact error text it returns
 * is compared. Most tests go through the run helper inside the test process, on the calling
 * thread, while the last one starts a separate executable and compares its printed output.
 * File-based tests work on real files in temporary folders. Several comparisons use dumped JSON
 * rather than parsed values, so key order and number format are part of what is fixed here.
 */
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/dispatch/command_table.h"
#include "app/dispatch/startup_file.h"

namespace quiltpad {
namespace {

namespace fs = std::filesystem;

// A fresh temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    // GLib replaces the X's with a unique suffix, so each instance gets its own folder. The
    // returned string belongs to the caller, hence the copy into path_ before g_free, which
    // accepts null.
    gchar* made = g_dir_make_tmp("quiltpad-app-XXXXXX", nullptr);
    path_ = made != nullptr ? made : "";
    g_free(made);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing, which
    // matters in a destructor.
    fs::remove_all(path_, ec);
  }
  // Plain joining with one slash, not fs::path rules: nested names such as "missing/note.md" work,
  // and an empty name gives the folder itself with a trailing slash, which the listing tests pass
  // as the root.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes) {
  // Binary mode keeps "\r\n" as given. The stream is a temporary, so it is flushed and closed at
  // the end of this statement and the next command sees the complete file.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators copy each byte, whitespace included. A file that cannot be opened
  // reads as an empty string, the same as an empty file.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Calls the command body directly, so the thread named in the table plays no part in these tests.
// An unknown name becomes an error result rather than a crash, so a mistyped command shows up as
// "no command ..." in the failing assertion. Tests that depend on argv, the working directory or
// session data pass their own context.
Result<Json> run(std::string_view name, const Json& args, const CommandContext& context = {}) {
  const Command* command = find_command(name);
  if (command == nullptr) return Error{"no command " + std::string(name)};
  return command->run(args, context);
}

// --- the table -----------------------------------------------------------------------------

TEST(CommandTable, KnowsExactlyTheProgramsCommandsOnTheirThreads) {
  // These three sets must be kept in step with the table: a new command goes into the full set,
  // and also into one of the two thread sets unless it runs on the main thread.
  const std::set<std::string_view> workers = {
      "read_file_meta", "list_dir_filtered", "search_dir",   "export_pandoc", "stat_path",
      "journal_write",  "journal_remove",    "journal_list", "save_picture",  "session_write"};
  // Reading and changing files and folders in the user's place: off the main thread, in call order.
  const std::set<std::string_view> in_order = {"save_file",     "open_file",   "list_dir",    "create_file",
                                               "create_folder", "rename_path", "move_to_dir", "delete_path"};
  const std::set<std::string_view> all = {
      "list_dir",       "list_dir_filtered", "search_dir",       "read_file_meta", "save_file",
      "open_file",      "create_file",       "create_folder",    "rename_path",    "move_to_dir",
      "delete_path",    "export_pandoc",     "get_startup_file", "stat_path",      "journal_write",
      "journal_remove", "journal_list",      "save_picture",     "session_read",   "session_write"};
  std::set<std::string_view> names;
  for (const Command& command : command_table()) {
    SCOPED_TRACE(command.name);
    // insert reports false in its second member when the name is already there. Without this check
    // a duplicate would vanish in the set and the final comparison would still pass.
    EXPECT_TRUE(names.insert(command.name).second) << "listed twice";
    // A name in neither thread set is expected on the main thread; of the twenty names that leaves
    // get_startup_file and session_read.
    const CommandThread expected = workers.count(command.name)    ? CommandThread::worker
                                   : in_order.count(command.name) ? CommandThread::ordered_worker
                                                                  : CommandThread::main;
    EXPECT_EQ(command.thread, expected);
    // Compares addresses, not contents: the lookup must return the very entry being visited, so
    // the table has to hand out the same stored entries on each call instead of fresh copies.
    EXPECT_EQ(find_command(command.name), &command);
  }
  // Set equality works both ways: a command missing from the table fails, and so does one added
  // there without being listed here.
  EXPECT_EQ(names, all);
}

TEST(CommandTable, UnknownNamesAreNotFound) {
  // Lookup is by exact text: different case, a trailing space or an empty name must all give null.
  for (const char* name : {"", "Save_File", "save_file ", "move_path", "copy_recursive", "minimize"}) {
    EXPECT_EQ(find_command(name), nullptr) << name;
  }
}

// --- argument extraction -------------------------------------------------------------------

TEST(ArgumentExtraction, MissingOrMistypedArgumentsNameTheKeyAndTheCommand) {
  TempDir dir;
  const std::string target = dir / "never-written.md";
  struct Case {
    const char* command;
    Json args;
    std::string message;
  };
  // The key and the command each appear twice in the message. For path and open_file it reads:
  // invalid args `path` for command `open_file`: command open_file missing required key path.
  const auto missing = [](const std::string& key, const std::string& command) {
    return "invalid args `" + key + "` for command `" + command + "`: command " + command +
           " missing required key " + key;
  };
  // Here got is the JSON type name of the value received, and expected carries its own article, as
  // in "invalid type: number, expected a string".
  const auto wrong = [](const std::string& key, const std::string& command, const std::string& got,
                        const std::string& expected) {
    return "invalid args `" + key + "` for command `" + command + "`: invalid type: " + got + ", expected " +
           expected;
  };
  // Beyond plain absence, the rows fix some finer rules: null arguments count as an object without
  // keys, a key holding null is a wrong type and not a missing key, and key names are
  // case-sensitive, so "Path" does not supply "path". The save_file row with only a numeric
  // content reports the missing path, because path is checked first.
  const std::vector<Case> cases = {
      {"read_file_meta", Json::object(), missing("path", "read_file_meta")},
      {"read_file_meta", nullptr, missing("path", "read_file_meta")},
      {"read_file_meta", {{"path", nullptr}}, wrong("path", "read_file_meta", "null", "a string")},
      {"open_file", {{"path", 7}}, wrong("path", "open_file", "number", "a string")},
      {"save_file", {{"path", target}}, missing("content", "save_file")},
      {"save_file",
       {{"path", target}, {"content", nullptr}},
       wrong("content", "save_file", "null", "a string")},
      {"save_file", {{"content", 1.5}}, missing("path", "save_file")},  // keys in the table's order
      {"create_file", {{"parentDir", dir / ""}}, missing("name", "create_file")},
      {"create_folder",
       {{"parentDir", true}, {"name", "x"}},
       wrong("parentDir", "create_folder", "boolean", "a string")},
      {"rename_path",
       {{"from", target}, {"newName", Json::array()}},
       wrong("newName", "rename_path", "array", "a string")},
      {"move_to_dir",
       {{"from", target}, {"destDir", Json::object()}},
       wrong("destDir", "move_to_dir", "object", "a string")},
      {"delete_path", {{"Path", target}}, missing("path", "delete_path")},
      {"search_dir", {{"root", dir / ""}, {"query", "q"}}, missing("caseSensitive", "search_dir")},
      {"search_dir",
       {{"root", dir / ""}, {"query", "q"}, {"caseSensitive", "yes"}},
       wrong("caseSensitive", "search_dir", "string", "a boolean")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const auto result = run(c.command, c.args);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.message);
  }
  // Several rows give this path as a valid argument next to a bad one. Its absence shows that the
  // arguments are checked before the command touches the disk.
  EXPECT_FALSE(fs::exists(target)) << "a body ran despite a bad argument";
}

TEST(ArgumentExtraction, ExtraKeysAreIgnored) {
  TempDir dir;
  const std::string path = dir / "note.md";
  const auto saved = run("save_file", {{"path", path}, {"content", "text"}, {"encoding", "latin1"}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  // A save without an expected key answers JSON null on success, so success has to be read from
  // ok() and not from the value.
  EXPECT_EQ(saved.value(), Json(nullptr));

  const auto read = run("open_file", {{"path", path}, {"extra", {1, 2}}});
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), Json("text"));
}

TEST(ArgumentExtraction, BodyFailureTextPassesUnchanged) {
  TempDir dir;
  // The parent folder is never created, so the arguments are valid and the failure comes from the
  // save itself. Its text must arrive without the "invalid args" prefix.
  const std::string path = dir / "missing/note.md";
  const auto result = run("save_file", {{"path", path}, {"content", ""}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Cannot save " + path + ": No such file or directory (os error 2)");
}

// --- checked saves, path status and the recovery journal ----------------------------------

TEST(CheckedSaveCommand, ExpectedKeySwitchesToTheStatusAndStampResult) {
  TempDir dir;
  const std::string path = dir / "note.md";
  write_file(path, "old");
  const auto read = run("read_file_meta", {{"path", path}});
  ASSERT_TRUE(read.ok()) << read.error();
  const Json& meta = read.value();
  // The two directions spell one key differently: read_file_meta returns mtime_ns, while the
  // expectation takes mtimeNs. Passing the metadata back unrenamed would be refused as a missing
  // field.
  const Json expected = {{"size", meta["size"]}, {"mtimeNs", meta["mtime_ns"]}, {"hash", meta["hash"]}};

  const auto saved = run("save_file", {{"path", path}, {"content", "new"}, {"expected", expected}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value()["status"], "saved");
  const auto reread = run("read_file_meta", {{"path", path}});
  // The returned stamp must describe the file after the write, so it is compared with a fresh
  // read. Size 3 is the length of "new"; "old" is also 3 bytes, so in the next save the size alone
  // cannot reveal the change.
  const Json stamp = {
      {"size", 3}, {"mtime_ns", reread.value()["mtime_ns"]}, {"hash", reread.value()["hash"]}};
  EXPECT_EQ(saved.value()["stamp"], stamp);
  // Position 0 means the text begins with exactly this, which fixes the key order and shows
  // mtime_ns as a quoted string rather than a number.
  EXPECT_EQ(saved.value().dump().find(R"({"status":"saved","stamp":{"size":3,"mtime_ns":")"), 0u);

  // The same stamp again: the file is no longer what it describes.
  const auto refused = run("save_file", {{"path", path}, {"content", "newer"}, {"expected", expected}});
  // A mismatch is a successful call with status "changed", not an error. The stamp it carries is
  // that of the file now on disk, here the one from the first save, and the content stays "new".
  ASSERT_TRUE(refused.ok()) << refused.error();
  EXPECT_EQ(refused.value()["status"], "changed");
  EXPECT_EQ(refused.value()["stamp"], stamp);
  EXPECT_EQ(read_file_text(path), "new");

  // Null: no expectation.
  const auto confirmed = run("save_file", {{"path", path}, {"content", "newest"}, {"expected", nullptr}});
  ASSERT_TRUE(confirmed.ok()) << confirmed.error();
  // An expected key holding null overwrites unconditionally, yet still selects the status result.
  // Only leaving the key out gives the bare null checked below.
  EXPECT_EQ(confirmed.value()["status"], "saved");
  EXPECT_EQ(read_file_text(path), "newest");

  // Without the key, exactly the old result.
  const auto plain = run("save_file", {{"path", path}, {"content", "plain"}});
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain.value(), Json(nullptr));
}

TEST(CheckedSaveCommand, MalformedExpectationIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string path = dir / "note.md";
  write_file(path, "old");
  const std::string prefix = "invalid args `expected` for command `save_file`: ";
  struct Case {
    Json expected;
    std::string message;
  };
  // Sixty-four characters, so that the rows with this hash fail on the field under test and not on
  // the hash.
  const Json good_hash = std::string(64, 'a');
  // A whole number here also excludes negatives: -1 and 1.5 get the same message. The row with
  // mtime_ns shows that the spelling used in results is not accepted as input.
  const std::vector<Case> cases = {
      {"stamp", prefix + "invalid type: string, expected an object or null"},
      {Json::array(), prefix + "invalid type: array, expected an object or null"},
      {{{"mtimeNs", "1"}, {"hash", good_hash}}, prefix + "missing field `size`"},
      {{{"size", -1}, {"mtimeNs", "1"}, {"hash", good_hash}},
       prefix + "invalid type: number, expected a whole number in `size`"},
      {{{"size", 1.5}, {"mtimeNs", "1"}, {"hash", good_hash}},
       prefix + "invalid type: number, expected a whole number in `size`"},
      {{{"size", 3}, {"mtimeNs", 1}, {"hash", good_hash}},
       prefix + "invalid type: number, expected a string in `mtimeNs`"},
      {{{"size", 3}, {"mtime_ns", "1"}, {"hash", good_hash}}, prefix + "missing field `mtimeNs`"},
      {{{"size", 3}, {"mtimeNs", "1"}}, prefix + "missing field `hash`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.dump());
    const auto result = run("save_file", {{"path", path}, {"content", "new"}, {"expected", c.expected}});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.message);
  }
  // Checked once after all the rows: if a single refused call had written "new", the file would no
  // longer hold "old".
  EXPECT_EQ(read_file_text(path), "old");
}

TEST(StatPathCommand, SizeAndKindOrTheStatMessage) {
  TempDir dir;
  write_file(dir / "note.md", "12345");
  fs::create_directory(dir / "folder");
  // The link points to a folder and must be reported as one, so stat_path follows symbolic links
  // instead of describing the link itself.
  fs::create_symlink(dir / "folder", dir / "link");
  const auto file = run("stat_path", {{"path", dir / "note.md"}});
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file.value().dump(), R"({"size":5,"is_dir":false})");
  const auto link = run("stat_path", {{"path", dir / "link"}});
  ASSERT_TRUE(link.ok()) << link.error();
  EXPECT_EQ(link.value()["is_dir"], true);
  const auto missing = run("stat_path", {{"path", dir / "missing"}});
  ASSERT_FALSE(missing.ok());
  // The slash binds tighter than the plus, so dir / "missing" is joined first and then placed in
  // the message.
  EXPECT_EQ(missing.error(), "Cannot stat " + dir / "missing" + ": No such file or directory (os error 2)");
}

TEST(FilteredListingCommand, AllKeyListsEverythingForAnEmptyQuery) {
  TempDir dir;
  write_file(dir / "note.md", "");
  // Without the all key an empty query matches nothing, although the folder holds a file. An
  // explicit false must behave the same way.
  const auto plain = run("list_dir_filtered", {{"root", dir / ""}, {"query", ""}});
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(plain.value().dump(), "[]");
  const auto off = run("list_dir_filtered", {{"root", dir / ""}, {"query", ""}, {"all", false}});
  ASSERT_TRUE(off.ok()) << off.error();
  EXPECT_EQ(off.value().dump(), "[]");
  const auto all = run("list_dir_filtered", {{"root", dir / ""}, {"query", ""}, {"all", true}});
  ASSERT_TRUE(all.ok()) << all.error();
  ASSERT_EQ(all.value().size(), 1u);
  EXPECT_EQ(all.value()[0]["name"], "note.md");
  // Leaving all out is allowed, but null does not count as leaving it out, unlike expected in
  // save_file. The text "true" and the number 1 are not converted to a boolean either.
  for (const Json& bad : {Json(nullptr), Json("true"), Json(1)}) {
    const auto refused = run("list_dir_filtered", {{"root", dir / ""}, {"query", ""}, {"all", bad}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              std::string("invalid args `all` for command `list_dir_filtered`: invalid type: ") +
                  bad.type_name() + ", expected a boolean");
  }
}

TEST(JournalCommands, WriteListRemoveUnderTheStateHome) {
  TempDir dir;
  const char* saved = std::getenv("XDG_STATE_HOME");
  // Copied before setenv, which may invalidate the pointer from getenv. Afterwards saved is only
  // compared with null, to tell whether the variable was set at all.
  const std::string keep = saved != nullptr ? saved : "";
  // The variable belongs to the whole process, and the commands run in this process, so they see
  // the new value. The state folder does not exist yet; the first journal_write has to create it
  // with its subfolders.
  setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);

  ASSERT_TRUE(run("journal_write", {{"id", "a-1"}, {"path", "/notes/a.md"}, {"content", "text"}}).ok());
  // A null path is valid and comes back as null in the list; empty content is accepted too.
  ASSERT_TRUE(run("journal_write", {{"id", "u-2"}, {"path", nullptr}, {"content", ""}}).ok());
  EXPECT_TRUE(fs::exists(dir / "state/quiltpad/recovery/a-1.json"));
  const auto list = run("journal_list", Json::object());
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list.value().size(), 2u);
  EXPECT_EQ(list.value()[0]["id"], "a-1");
  EXPECT_EQ(list.value()[0]["path"], "/notes/a.md");
  EXPECT_EQ(list.value()[0]["content"], "text");
  // The time depends on the clock, so only its type is checked.
  EXPECT_TRUE(list.value()[0]["saved_at"].is_number_integer());
  EXPECT_EQ(list.value()[1]["path"], nullptr);

  // The id becomes the file name, as a-1.json above shows, so an id with a path step in it is
  // refused.
  const auto bad = run("journal_write", {{"id", "../x"}, {"path", nullptr}, {"content", ""}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Invalid journal id: ../x");
  const auto wrong = run("journal_write", {{"id", "a"}, {"path", 3}, {"content", ""}});
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(
      wrong.error(),
      "invalid args `path` for command `journal_write`: invalid type: number, expected a string or null");
  // path may be null but must be present: leaving it out gives the missing key message, not the
  // same result as null.
  const auto missing = run("journal_write", {{"id", "a"}, {"content", ""}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(
      missing.error(),
      "invalid args `path` for command `journal_write`: command journal_write missing required key path");

  ASSERT_TRUE(run("journal_remove", {{"id", "a-1"}}).ok());
  // Removing an entry that is already gone succeeds, so the command can be repeated without harm.
  ASSERT_TRUE(run("journal_remove", {{"id", "a-1"}}).ok());
  const auto after = run("journal_list", Json::object());
  ASSERT_TRUE(after.ok());
  ASSERT_EQ(after.value().size(), 1u);
  EXPECT_EQ(after.value()[0]["id"], "u-2");

  if (saved != nullptr) {
    setenv("XDG_STATE_HOME", keep.c_str(), 1);
  } else {
    // An unset variable is unset again rather than set to "", since the two are different states
    // for code that reads it.
    unsetenv("XDG_STATE_HOME");
  }
}

// --- get_startup_file ----------------------------------------------------------------------

TEST(StartupFile, FirstArgumentThatIsEmptyOrNotAnOptionMadeAbsolute) {
  struct Case {
    const char* label;
    std::vector<std::string> argv;
    std::optional<std::string> answer;
  };
  const std::string cwd = "/home/u/work";
  // The program name is skipped, then the first argument that is empty or has no leading dash
  // wins. A double dash has no special meaning, so "-x.md" after it is still passed over. An empty
  // argument is answered as "" and not joined to the folder. Otherwise the path is joined and
  // tidied: "../docs/./notes.md" from /home/u/work gives /home/u/docs/notes.md. The invalid byte
  // E9 becomes EF BF BD, the UTF-8 replacement character. A hex escape runs on through following
  // hex digits, so the dot after it matters.
  const std::vector<Case> cases = {
      {"no argument", {"quiltpad"}, std::nullopt},
      {"option then file", {"quiltpad", "-v", "notes.md"}, "/home/u/work/notes.md"},
      {"double dash then dashed file", {"quiltpad", "--", "-x.md"}, std::nullopt},
      {"lone dash and long option", {"quiltpad", "-", "--help"}, std::nullopt},
      {"two files", {"quiltpad", "first.md", "second.md"}, "/home/u/work/first.md"},
      {"empty first argument", {"quiltpad", "", "notes.md"}, ""},
      {"relative path in normal form", {"quiltpad", "../docs/./notes.md"}, "/home/u/docs/notes.md"},
      {"absolute path in normal form", {"quiltpad", "//srv//a/../b.md"}, "/srv/b.md"},
      {"not UTF-8", {"quiltpad", "caf\xE9.md"}, "/home/u/work/caf\xEF\xBF\xBD.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(startup_file(c.argv, cwd), c.answer);
    // The same input is asked twice so that an answer which is used up or altered by the first
    // call would show.
    EXPECT_EQ(startup_file(c.argv, cwd), c.answer) << "a second call differs";

    CommandContext context;
    context.argv = c.argv;
    context.working_dir = cwd;
    const auto result = run("get_startup_file", {{"ignored", "argument"}}, context);
    ASSERT_TRUE(result.ok());
    // No answer becomes JSON null, while an empty answer stays an empty string; the two must not
    // be merged. The context has no last session here, so null is not replaced by a stored
    // document.
    EXPECT_EQ(result.value(), c.answer ? Json(*c.answer) : Json(nullptr));
  }
}

// Without a file on the command line the program starts with the document
// the user left open; a file named there takes its place.
TEST(StartupFile, TheDocumentLeftOpenUnlessTheCommandLineNamesOne) {
  CommandContext context;
  context.working_dir = "/home/u";
  context.last_session.document = "/home/u/notes/left.md";
  context.last_session.folder = "/home/u/notes";
  context.last_session.places = {Place{"/home/u/notes/left.md", 7, 9, 2, 14}};
  struct Case {
    const char* label;
    std::vector<std::string> argv;
    Json startup;
    bool command_line_file;
  };
  // An argument list with options only counts as naming no file, so the stored document is used.
  // "other.md" is joined to the working directory, giving /home/u/other.md.
  const Case cases[] = {
      {"no argument", {"quiltpad"}, "/home/u/notes/left.md", false},
      {"an option only", {"quiltpad", "--verbose"}, "/home/u/notes/left.md", false},
      {"a file", {"quiltpad", "other.md"}, "/home/u/other.md", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    context.argv = c.argv;
    const auto startup = run("get_startup_file", Json::object(), context);
    ASSERT_TRUE(startup.ok());
    EXPECT_EQ(startup.value(), c.startup);
    const auto session = run("session_read", Json::object(), context);
    ASSERT_TRUE(session.ok());
    // The stored session is reported unchanged even when the command line names another file; only
    // command_line_file differs. Comparing dumps also fixes number formats: anchor prints as 7,
    // but offset prints as 14.0, so the expected value must be written as a floating-point number.
    EXPECT_EQ(session.value().dump(), Json({{"command_line_file", c.command_line_file},
                                            {"document", "/home/u/notes/left.md"},
                                            {"folder", "/home/u/notes"},
                                            {"places", Json::array({Json{{"path", "/home/u/notes/left.md"},
                                                                         {"anchor", 7},
                                                                         {"head", 9},
                                                                         {"block", 2},
                                                                         {"offset", 14.0}}})}})
                                          .dump());
  }
  context.argv = {"quiltpad"};
  // With neither an argument nor a stored document the answer is null, not an empty string.
  context.last_session = {};
  const auto nothing = run("get_startup_file", Json::object(), context);
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ(nothing.value(), Json(nullptr));
}

TEST(SessionWrite, KeepsWhatThePageSendsAndRefusesWhatIsNotASession) {
  // The process id keeps simultaneous test runs apart. The folder is only named here, not created,
  // so session_write must make it and the quiltpad folder inside it.
  const fs::path dir = fs::temp_directory_path() / ("quiltpad-session-" + std::to_string(getpid()));
  CommandContext context;
  context.session_file = (dir / "quiltpad/session.json").string();
  const Json session = {
      {"document", "/n/a.md"},
      {"folder", "/n"},
      {"places",
       Json::array({Json{{"path", "/n/a.md"}, {"anchor", 3}, {"head", 3}, {"block", 0}, {"offset", 0}}})}};
  const auto written = run("session_write", session, context);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written.value(), Json(nullptr));
  ASSERT_TRUE(fs::exists(context.session_file));

  // This message comes from the session check and has no "invalid args" prefix, unlike the
  // argument errors of the other commands.
  const auto refused = run("session_write", {{"document", 3}}, context);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid session: document is not a path");
  // The refused call left the stored session as it was.
  std::ifstream in(context.session_file);
  const Json stored = Json::parse(in);
  EXPECT_EQ(stored["document"], "/n/a.md");
  fs::remove_all(dir);
}

// --- the quiltpad-invoke tool --------------------------------------------------------------

// The tool is built at the top of the build folder; this test runs from its tests/ folder.
std::string invoke_tool() {
  char self[PATH_MAX] = {};
  // readlink adds no terminating zero, so the returned length n decides how much of the buffer is
  // used. Zero or a negative result yields an empty path.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  // Drops the test's file name and then its folder: /build/tests/app_test leads to
  // /build/quiltpad-invoke.
  return (fs::path(std::string(self, static_cast<size_t>(n))).parent_path().parent_path() / "quiltpad-invoke")
      .string();
}

std::string invoke(const std::string& name, const Json& args) {
  const std::string tool = invoke_tool();
  const std::string json = args.dump();
  // The array borrows the text of the strings above, so they must outlive the spawn. No shell is
  // involved, so quotes and spaces in the JSON need no escaping, and the final null ends the list.
  const char* argv[] = {tool.c_str(), name.c_str(), json.c_str(), nullptr};
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL,
                                    nullptr, nullptr, &out, nullptr, &status, &error);
  // On success out holds the captured output; on failure error is set instead. A failed start thus
  // becomes text that no expected output matches.
  std::string text = ran ? out : std::string("spawn failed: ") + error->message;
  g_free(out);
  g_clear_error(&error);
  return text;
}

TEST(InvokeTool, PrintsOneLineOfJson) {
  // Checked first so that an unbuilt tool gives a clear instruction rather than a series of failed
  // comparisons.
  if (access(invoke_tool().c_str(), X_OK) != 0)
    FAIL() << "build the quiltpad-invoke target: " << invoke_tool();
  TempDir dir;
  const std::string path = dir / "note.md";
  write_file(path, "# Hi\r\n\"quoted\"");
  // The first entry is the access time, the second the modification time. 1700000000 seconds and 5
  // nanoseconds must appear as "1700000000000000005", which shows that nanoseconds survive and
  // that the value is a string: a double cannot hold it exactly.
  const timespec times[2] = {{1700000000, 5}, {1700000000, 5}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  const std::string read = invoke("read_file_meta", {{"path", path}});
  // Size 14 is 6 bytes for "# Hi\r\n" plus 8 for the quoted word. In the raw strings \r\n stays as
  // escape text within the JSON, while the last, ordinary literal is the real line break that ends
  // the output. The hash belongs to exactly these bytes, so changing the sample text means
  // updating it.
  EXPECT_EQ(read, R"({"ok":{"content":"# Hi\r\n\"quoted\"","modified":1700000000,"size":14,)"
                  R"("mtime_ns":"1700000000000000005",)"
                  R"("hash":"4464d77ec48cfdd28d14a5efd56706f6cea46ab9ac2849accff50b32a76163b6"}})"
                  "\n");

  const std::string missing = dir / "missing/note.md";
  const std::string failed = invoke("save_file", {{"path", missing}, {"content", "x"}});
  const Json failure = {{"error", "Cannot save " + missing + ": No such file or directory (os error 2)"}};
  EXPECT_EQ(failed, failure.dump() + "\n");

  const std::string refused = invoke("save_file", {{"path", path}});
  const Json refusal = {
      {"error",
       "invalid args `content` for command `save_file`: command save_file missing required key content"}};
  EXPECT_EQ(refused, refusal.dump() + "\n");
  // The refused save named this existing file, so its unchanged content shows that nothing was
  // written.
  EXPECT_EQ(read_file_text(path), "# Hi\r\n\"quoted\"");

  EXPECT_EQ(invoke("no_such_command", Json::object()), "{\"error\":\"command no_such_command not found\"}\n");
}

}  // namespace
}  // namespace quiltpad
