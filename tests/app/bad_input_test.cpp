// Hostile input to every program command, through the real command table: arguments of the
// wrong type, missing, empty, huge or holding NUL bytes; awkward names; special files, link
// loops, deep trees and files that vanish while a command runs. Each case gets its message or
// result, and none may crash or hang: risky ones run in a child process under a watchdog.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/command_table.h"
#include "app/hostile.h"

namespace quiltpad {
namespace {

using test::exists;
using test::names_in;
using test::Outcome;
using test::read_bytes;
using test::run_guarded;
using test::Scratch;
using test::write_bytes;
using Names = std::vector<std::string>;

// The texts carry the system's wording and its error number, and the cases compare messages whole,
// so a change in either shows up as a failure. Each is the tail of a longer message that begins
// with the action and the path.
const std::string kInvalid = "Invalid argument (os error 22)";
const std::string kNoEntry = "No such file or directory (os error 2)";
const std::string kTooLong = "File name too long (os error 36)";
const std::string kNotDir = "Not a directory (os error 20)";
const std::string kLoop = "Too many levels of symbolic links (os error 40)";
const std::string kNoDevice = "No such device or address (os error 6)";

// "a" + NUL + "b", for the paths that must not be cut short.
std::string with_nul(const std::string& before, const std::string& after) { return before + '\0' + after; }

// What a case expects: a result (the JSON text the shell sends), an error text, or only an
// error beginning with a given text.
struct Expect {
  // Decides which branch of check() reads the text: as JSON, as a complete message, or as the
  // beginning of one.
  enum Kind { value, error, error_prefix } kind;
  std::string text;
};
// Key order and spacing in a short text are free, because check() parses it and writes it again
// before comparing. It must be valid JSON: a bare text result needs its quotes, which is why paths
// are passed through Json(...).dump().
Expect ok(const std::string& json) { return {Expect::value, json}; }
Expect fails(const std::string& message) { return {Expect::error, message}; }
// For a message whose tail the test leaves open; the prefix itself still has to match byte for
// byte.
Expect fails_with_prefix(const std::string& prefix) { return {Expect::error_prefix, prefix}; }

// One guarded call and what must come of it. The label, usually the argument under test, is used
// only in the failure trace, so repeated labels do no harm.
struct Case {
  std::string label;
  std::string command;
  Json args;
  Expect expect;
};

// A failed ASSERT leaves only this function, so run_cases carries on with the next case and one
// run reports each case that fails.
void check(const Outcome& outcome, const Expect& expect) {
  // This comes first because ok and text are worth reading only when the child has answered; a
  // crash or a hang ends the check here.
  ASSERT_EQ(outcome.kind, Outcome::answered) << test::describe(outcome);
  switch (expect.kind) {
    case Expect::value: {
      ASSERT_TRUE(outcome.ok) << test::describe(outcome);
      // In the JSON library's own spelling (keys sorted), as the child's answer is; a long
      // expected value must already be written so.
      const std::string canonical =
          expect.text.size() < 65536 ? Json::parse(expect.text).dump() : expect.text;
      // An entry written as name, path, is_dir in a case is compared as is_dir, name, path, the
      // sorted order.
      EXPECT_TRUE(outcome.is(canonical)) << test::describe(outcome);
      break;
    }
    case Expect::error:
      ASSERT_FALSE(outcome.ok) << test::describe(outcome);
      // Compared whole but shown short: some of these texts are 50 MB long.
      EXPECT_TRUE(outcome.is(expect.text))
          << "got " << test::describe(outcome) << "\nnot " << expect.text.substr(0, 300);
      break;
    case Expect::error_prefix: {
      ASSERT_FALSE(outcome.ok) << test::describe(outcome);
      // Of a long answer only its beginning came back.
      const size_t n = outcome.whole ? expect.text.size() : std::min(outcome.text.size(), expect.text.size());
      // With a whole answer n is the full prefix length, so an answer shorter than the prefix
      // fails. With a shortened one only the bytes that came back can be compared: if 300 bytes of
      // an answer arrive and the prefix has a million, n is 300.
      EXPECT_EQ(outcome.text.compare(0, n, expect.text, 0, n), 0) << test::describe(outcome);
      break;
    }
  }
}

// Runs the cases in the order given, each in its own child, so a later case may rely on files an
// earlier one left on disk. What setup changes, such as the working folder, the user or the
// limits, is confined to that child and has to be set again for each case.
void run_cases(const std::vector<Case>& cases, const CommandContext& context = {},
               const std::function<void()>& setup = {}) {
  for (const Case& c : cases) {
    // check() is shared by all tables, so without this trace a failure would point to a line there
    // and not to the case.
    SCOPED_TRACE(c.command + ": " + c.label);
    check(run_guarded(c.command, c.args, context, 10, setup), c.expect);
  }
}

// A stand-in pandoc beside a stand-in executable: records that it ran and succeeds.
CommandContext context_with_pandoc(const Scratch& dir) {
  // The returned context only names an executable in this folder; no file called quiltpad is
  // created. Tests that list the folder therefore expect pandoc alone, plus "ran" once the script
  // has been started.
  const std::string bin = dir / "bin";
  mkdir(bin.c_str(), 0755);
  // The script finds its own folder through $0, so the mark lands beside it whatever the working
  // folder is. It writes its arguments there and makes no output document, so a successful export
  // in these tests leaves no exported file.
  write_bytes(bin + "/pandoc", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/ran\"\nexit 0\n");
  // Without the execute permission the script could not be started and the successful export cases
  // would fail.
  chmod((bin + "/pandoc").c_str(), 0755);
  CommandContext context;
  context.executable_path = bin + "/quiltpad";
  return context;
}

// --- argument types --------------------------------------------------------------------------

struct Key {
  // The flag picks the list of wrong values to try, the valid filler, and the type named in the
  // expected message.
  const char* name;
  bool boolean = false;
};
// The order of the keys matters: when the arguments are no object at all, the test expects the
// complaint to name the first key listed here.
struct Signature {
  const char* command;
  std::vector<Key> keys;
};

// A command with a new key needs it here to be covered. Keys must begin with an ASCII letter,
// since the test flips the case of the first character. The command that takes no keys,
// get_startup_file, is tried separately at the end of the test.
const std::vector<Signature> kSignatures = {
    {"list_dir", {{"path"}}},
    {"list_dir_filtered", {{"root"}, {"query"}}},
    {"search_dir", {{"root"}, {"query"}, {"caseSensitive", true}}},
    {"read_file_meta", {{"path"}}},
    {"save_file", {{"path"}, {"content"}}},
    {"open_file", {{"path"}}},
    {"create_file", {{"parentDir"}, {"name"}}},
    {"create_folder", {{"parentDir"}, {"name"}}},
    {"rename_path", {{"from"}, {"newName"}}},
    {"move_to_dir", {{"from"}, {"destDir"}}},
    {"delete_path", {{"path"}}},
    {"export_pandoc", {{"markdown"}, {"format"}, {"outPath"}}},
    {"stat_path", {{"path"}}},
    {"journal_remove", {{"id"}}},
};

// For each key in turn the other keys are valid, so the message can only be about the one under
// test. The commands run in this process without a guard, because each call is expected to be
// refused while its arguments are read.
TEST(BadArguments, EveryWrongTypeAndMissingKeyNamesTheKeyAndRunsNothing) {
  Scratch dir;
  // Should a body run after all, it meets a folder that does not exist.
  const std::string nowhere = dir / "absent/x";
  // Numbers and booleans must not be turned into text, and neither must an array that holds a
  // single text.
  const std::vector<Json> not_text = {
      nullptr, 0, -3, 2.5, true, false, Json::array(), Json{"a"}, Json::object(), Json{{"a", "b"}}};
  const std::vector<Json> not_boolean = {nullptr, 0, 1, "true", "false", "", Json::array(), Json::object()};
  // The array and the bare text contain the word "path", which must not be taken for a key of that
  // name.
  const std::vector<Json> not_an_object = {nullptr, Json::array(), Json{"path", "x"}, "path", 42, true};

  // Comes to 376: 23 text keys with 10 wrong values and 2 missing-key cases each, 1 boolean key
  // with 8 and 2, 14 commands with 6 non-objects each, and the same 6 for get_startup_file.
  int cases = 0;
  for (const Signature& signature : kSignatures) {
    const std::string command = signature.command;
    const auto valid = [&](const Key& key) { return key.boolean ? Json(false) : Json(nowhere); };
    const auto run = [&](const Json& args) {
      ++cases;
      return find_command(command)->run(args, CommandContext{});
    };
    // The ASSERT leaves only this lambda, so error() is not asked of a successful result and the
    // remaining values are still tried.
    const auto expect_failure = [&](const Json& args, const std::string& message) {
      SCOPED_TRACE(command + " " + args.dump());
      const auto result = run(args);
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), message);
    };
    const auto missing = [&](const std::string& key) {
      return "invalid args `" + key + "` for command `" + command + "`: command " + command +
             " missing required key " + key;
    };
    for (size_t i = 0; i < signature.keys.size(); ++i) {
      const Key& key = signature.keys[i];
      Json args = Json::object();
      for (const Key& other : signature.keys) args[other.name] = valid(other);
      // Each wrong value overwrites the one before it, while the other keys keep their valid
      // values.
      for (const Json& bad : key.boolean ? not_boolean : not_text) {
        args[key.name] = bad;
        // For list_dir with 2.5 this gives "invalid args `path` for command `list_dir`: invalid
        // type: number, expected a string". The type word comes from the JSON library, which calls
        // whole and fractional numbers alike "number".
        expect_failure(args, "invalid args `" + std::string(key.name) + "` for command `" + command +
                                 "`: invalid type: " + bad.type_name() + ", expected " +
                                 (key.boolean ? "a boolean" : "a string"));
      }
      args.erase(key.name);
      expect_failure(args, missing(key.name));
      // Keys match exactly: another spelling is an extra key, and the real one is missing.
      std::string other_case = key.name;
      // Flipping bit 0x20 changes the case of an ASCII letter: "path" (0x70) becomes "Path"
      // (0x50).
      other_case[0] = static_cast<char>(other_case[0] ^ 0x20);
      args[other_case] = valid(key);
      expect_failure(args, missing(key.name));
    }
    // An argument that is no object holds no keys, so the expected message is the missing-key one
    // and not one about a wrong type.
    for (const Json& args : not_an_object) expect_failure(args, missing(signature.keys.front().name));
  }
  // With no keys to look for, the command has nothing to refuse and must succeed whatever it is
  // handed.
  for (const Json& args : not_an_object) {
    ++cases;
    EXPECT_TRUE(find_command("get_startup_file")->run(args, CommandContext{}).ok());
  }
  // The folder began empty, so any entry here means that a command body ran and created something.
  EXPECT_EQ(names_in(dir.path()), Names{});
  RecordProperty("cases", cases);
}

// --- empty texts -----------------------------------------------------------------------------

TEST(BadArguments, EmptyTexts) {
  Scratch dir;
  write_bytes(dir / "a.md", "text");
  // A separate folder inside the scratch one, so that a file created by mistake through an empty
  // path shows up alone in its listing.
  const std::string cwd = dir / "cwd";
  ASSERT_EQ(mkdir(cwd.c_str(), 0777), 0);
  const CommandContext pandoc = context_with_pandoc(dir);
  const std::string out = dir / "out.docx";
  // The messages keep the place of the empty path: "Cannot list : " has a space before the colon,
  // and " is not a directory" begins with one.
  const std::vector<Case> cases = {
      {"path", "list_dir", {{"path", ""}}, fails("Cannot list : " + kNoEntry)},
      {"root", "list_dir_filtered", {{"root", ""}, {"query", "a"}}, fails("Cannot search : not a directory")},
      {"query", "list_dir_filtered", {{"root", dir.path()}, {"query", ""}}, ok("[]")},
      {"root",
       "search_dir",
       {{"root", ""}, {"query", "a"}, {"caseSensitive", false}},
       fails("Cannot search : not a directory")},
      {"query",
       "search_dir",
       {{"root", dir.path()}, {"query", ""}, {"caseSensitive", true}},
       ok(R"({"hits":[],"truncated":false})")},
      {"path", "read_file_meta", {{"path", ""}}, fails("Cannot read : " + kNoEntry)},
      {"path", "open_file", {{"path", ""}}, fails("Cannot read : " + kNoEntry)},
      // Not a file in the working folder, however that folder may be.
      {"path", "save_file", {{"path", ""}, {"content", "x"}}, fails("Cannot save : " + kNoEntry)},
      {"parentDir", "create_file", {{"parentDir", ""}, {"name", "n"}}, fails(" is not a directory")},
      {"name", "create_file", {{"parentDir", dir.path()}, {"name", ""}}, fails("Name cannot be empty")},
      {"parentDir", "create_folder", {{"parentDir", ""}, {"name", "n"}}, fails(" is not a directory")},
      {"name", "create_folder", {{"parentDir", dir.path()}, {"name", ""}}, fails("Name cannot be empty")},
      {"from", "rename_path", {{"from", ""}, {"newName", "b.md"}}, fails(" has no parent directory")},
      {"newName", "rename_path", {{"from", dir / "a.md"}, {"newName", ""}}, fails("Name cannot be empty")},
      {"from", "move_to_dir", {{"from", ""}, {"destDir", dir.path()}}, fails(" has no file name")},
      {"path", "delete_path", {{"path", ""}}, fails("Cannot delete : " + kNoEntry)},
  };
  // Run from a folder where nothing may be created, as an ordinary user where possible.
  ASSERT_EQ(chmod(cwd.c_str(), 0555), 0);
  // The change of folder comes first, while the original user's rights still apply. Root is not
  // held back by mode 0555, hence the change of user. If either step fails, the child leaves
  // without an answer and check() reports the case, rather than testing under the wrong
  // conditions.
  const auto in_locked_cwd = [&] {
    if (chdir(cwd.c_str()) != 0) _exit(4);
    if (geteuid() == 0 && setuid(65534) != 0) _exit(5);
  };
  run_cases(cases, pandoc, in_locked_cwd);
  // An empty path taken as relative to the working folder would have left an entry here.
  EXPECT_EQ(names_in(cwd), Names{});

  // Empty content and empty Markdown are valid documents, unlike empty paths and names. These
  // cases have to write, to a.md and to the script's mark, so they run without the locked folder
  // and the change of user.
  const std::vector<Case> with_results = {
      {"content", "save_file", {{"path", dir / "a.md"}, {"content", ""}}, ok("null")},
      {"markdown",
       "export_pandoc",
       {{"markdown", ""}, {"format", "docx"}, {"outPath", out}},
       ok(Json(out).dump())},
  };
  run_cases(with_results, pandoc);
  // The file held "text" before: saving nothing must empty it, not leave it as it was.
  EXPECT_EQ(read_bytes(dir / "a.md"), "");
  // The script makes no document, so its mark is the evidence that the export went as far as
  // starting it.
  EXPECT_TRUE(exists(dir / "bin/ran"));
}

// --- NUL bytes -------------------------------------------------------------------------------

// A NUL must never cut a path short: the command acts on nothing rather than on the shorter path.
TEST(BadArguments, NulBytesNeverActOnAShorterPath) {
  Scratch dir;
  // The file and the folder whose names remain when the paths below are cut at the NUL. Both must
  // exist, or a shortened path would fail anyway and the test would prove nothing.
  const std::string victim = dir / "victim.md";
  const std::string victim_dir = dir / "victimdir";
  write_bytes(victim, "victim");
  ASSERT_EQ(mkdir(victim_dir.c_str(), 0755), 0);
  write_bytes(victim_dir + "/inside.md", "inside victim");
  const CommandContext pandoc = context_with_pandoc(dir);
  const std::string tmp = dir / "tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);

  // Read as a C string this ends at ".../victim.md", an existing file; the full text names no file
  // at all. The folder path below works the same way.
  const std::string file_nul = with_nul(victim, ".txt");
  const std::string dir_nul = with_nul(victim_dir, "/x");
  // Expected messages repeat the path whole, with the NUL and what follows it, so a message cut
  // short fails too. Searches report "not a directory" for such a root, while the commands that
  // name a single path give the system's reason.
  const std::vector<Case> cases = {
      {"path", "list_dir", {{"path", dir_nul}}, fails("Cannot list " + dir_nul + ": " + kInvalid)},
      {"root",
       "list_dir_filtered",
       {{"root", dir_nul}, {"query", "i"}},
       fails("Cannot search " + dir_nul + ": not a directory")},
      {"root",
       "search_dir",
       {{"root", dir_nul}, {"query", "victim"}, {"caseSensitive", false}},
       fails("Cannot search " + dir_nul + ": not a directory")},
      {"path", "read_file_meta", {{"path", file_nul}}, fails("Cannot read " + file_nul + ": " + kInvalid)},
      {"path", "open_file", {{"path", file_nul}}, fails("Cannot read " + file_nul + ": " + kInvalid)},
      {"path",
       "save_file",
       {{"path", file_nul}, {"content", "overwritten"}},
       fails("Cannot save " + file_nul + ": " + kInvalid)},
      {"parentDir",
       "create_file",
       {{"parentDir", dir_nul}, {"name", "n"}},
       fails(dir_nul + " is not a directory")},
      {"name",
       "create_file",
       {{"parentDir", dir.path()}, {"name", with_nul("victim", "x")}},
       fails("Cannot create file " + with_nul(dir / "victim", "x.md") + ": " + kInvalid)},
      {"name",
       "create_folder",
       {{"parentDir", dir.path()}, {"name", with_nul("victimdir2", "x")}},
       fails("Cannot create folder " + with_nul(dir / "victimdir2", "x") + ": " + kInvalid)},
      {"from",
       "rename_path",
       {{"from", file_nul}, {"newName", "moved.md"}},
       fails("Cannot move " + file_nul + ": " + kInvalid)},
      {"newName",
       "rename_path",
       {{"from", victim}, {"newName", with_nul("moved", ".md")}},
       fails("Cannot move " + victim + ": " + kInvalid)},
      {"destDir",
       "move_to_dir",
       {{"from", victim}, {"destDir", with_nul(victim_dir, "x")}},
       fails("Cannot move " + victim + ": " + kInvalid)},
      {"from",
       "move_to_dir",
       {{"from", with_nul(victim, "/x.md")}, {"destDir", victim_dir}},
       fails("Cannot move " + with_nul(victim, "/x.md") + ": " + kInvalid)},
      {"path", "delete_path", {{"path", file_nul}}, fails("Cannot delete " + file_nul + ": " + kInvalid)},
      {"outPath",
       "export_pandoc",
       {{"markdown", "# x"}, {"format", "docx"}, {"outPath", with_nul(dir / "out.docx", ".sh")}},
       fails("Pandoc failed to run: " + kInvalid)},
      {"format",
       "export_pandoc",
       {{"markdown", "# x"}, {"format", with_nul("docx", " --lua-filter=x")}, {"outPath", dir / "out.docx"}},
       fails("Cannot export to \"" + with_nul("docx", " --lua-filter=x") +
             "\": the formats offered are docx, odt and rtf")},
      // In a query or a document a NUL is just a character.
      {"query", "list_dir_filtered", {{"root", dir.path()}, {"query", with_nul("victim", "")}}, ok("[]")},
      {"query",
       "search_dir",
       {{"root", dir.path()}, {"query", with_nul("victim", "")}, {"caseSensitive", true}},
       ok(R"({"hits":[],"truncated":false})")},
  };
  // The temporary folder is redirected into the scratch folder, so that a leftover from a refused
  // export can be seen afterwards.
  run_cases(cases, pandoc, [&] { setenv("TMPDIR", tmp.c_str(), 1); });

  EXPECT_EQ(read_bytes(victim), "victim");
  EXPECT_EQ(read_bytes(victim_dir + "/inside.md"), "inside victim");
  // A name cut short would show up as an extra entry: "victim" from create_file, "victimdir2" from
  // create_folder or "moved" from rename_path. The last would also make victim.md disappear.
  EXPECT_EQ(names_in(dir.path()), (Names{"bin", "tmp", "victim.md", "victimdir"}));
  EXPECT_EQ(names_in(victim_dir), Names{"inside.md"});
  // The script leaves "ran" beside itself whenever it starts, so finding pandoc alone means
  // neither refused export got that far.
  EXPECT_EQ(names_in(dir / "bin"), Names{"pandoc"}) << "pandoc ran with a path cut short";
  EXPECT_EQ(names_in(tmp), Names{}) << "the temporary Markdown file was left behind";
}

// --- huge texts ------------------------------------------------------------------------------

TEST(BadArguments, FiftyMegabyteTexts) {
  Scratch dir;
  write_bytes(dir / "a.md", "small note\n");
  const CommandContext pandoc = context_with_pandoc(dir);
  // 50 MB where a text may be long (a document, a query); paths and names a mere 1 MB, far
  // beyond what the system takes, which is all that matters for them.
  const std::string big(50u << 20, 'a');
  // 1,048,576 bytes in a single name, against the 255 that Linux file systems commonly allow and
  // the 4,096 of a whole path.
  const std::string long_name(1u << 20, 'a');
  const std::string big_path = dir / long_name;
  // Each case is built just before it runs: the child processes start from a small parent.
  const std::vector<std::function<Case()>> cases = {
      [&]() -> Case {
        return {"path", "list_dir", {{"path", big_path}}, fails("Cannot list " + big_path + ": " + kTooLong)};
      },
      [&]() -> Case {
        return {"root",
                "list_dir_filtered",
                {{"root", big_path}, {"query", "a"}},
                fails("Cannot search " + big_path + ": not a directory")};
      },
      [&]() -> Case {
        // No file name can be as long as this query, so the right answer is an empty list and not
        // an error.
        return {"query", "list_dir_filtered", {{"root", dir.path()}, {"query", big}}, ok("[]")};
      },
      [&]() -> Case {
        // Placed before the case that writes big.md, so the only document to search is a.md with
        // its 11 bytes.
        return {"query",
                "search_dir",
                {{"root", dir.path()}, {"query", big}, {"caseSensitive", false}},
                ok(R"({"hits":[],"truncated":false})")};
      },
      [&]() -> Case {
        return {"path",
                "read_file_meta",
                {{"path", big_path}},
                fails("Cannot read " + big_path + ": " + kTooLong)};
      },
      [&]() -> Case {
        return {"path",
                "save_file",
                {{"path", big_path}, {"content", "x"}},
                fails("Cannot save " + big_path + ": " + kTooLong)};
      },
      [&]() -> Case {
        // Leaves big.md on disk for the next case, so these two must stay in this order.
        return {"content", "save_file", {{"path", dir / "big.md"}, {"content", big}}, ok("null")};
      },
      [&]() -> Case {
        // The expected text is the content in quotes, 52,428,802 characters. That is above the
        // limit in check(), so it is compared as written; dump() has already put it in the
        // library's spelling.
        return {"content back", "open_file", {{"path", dir / "big.md"}}, ok(Json(big).dump())};
      },
      [&]() -> Case {
        // The extension is added before the system sees the name, so the message shows the long
        // path with ".md" at its end.
        return {"name",
                "create_file",
                {{"parentDir", dir.path()}, {"name", long_name}},
                fails("Cannot create file " + big_path + ".md: " + kTooLong)};
      },
      [&]() -> Case {
        return {"name",
                "create_folder",
                {{"parentDir", dir.path()}, {"name", long_name}},
                fails("Cannot create folder " + big_path + ": " + kTooLong)};
      },
      [&]() -> Case {
        return {"newName",
                "rename_path",
                {{"from", dir / "a.md"}, {"newName", long_name}},
                fails("Cannot move " + (dir / "a.md") + ": " + kTooLong)};
      },
      [&]() -> Case {
        return {"destDir",
                "move_to_dir",
                {{"from", dir / "a.md"}, {"destDir", big_path}},
                fails("Cannot move " + (dir / "a.md") + ": " + kTooLong)};
      },
      [&]() -> Case {
        // Only the beginning is fixed; the reason after the colon is left open, unlike for the
        // other commands.
        return {"path",
                "delete_path",
                {{"path", big_path}},
                fails_with_prefix("Cannot delete " + big_path + ": ")};
      },
      [&]() -> Case {
        return {"markdown",
                "export_pandoc",
                {{"markdown", big}, {"format", "docx"}, {"outPath", dir / "o.docx"}},
                ok(Json(dir / "o.docx").dump())};
      },
  };
  // The trash is asked about the long path: it gets a home of its own.
  const std::string home = dir / "home";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  // The case is a temporary that is gone before the next one is built, so their large texts never
  // add up. The builders hold references to the strings above, which must outlive this loop.
  for (const auto& make : cases) {
    run_cases({make()}, pandoc, [&] {
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    });
  }
  // The refused names and paths must leave nothing behind; big.md is the only new document.
  EXPECT_EQ(names_in(dir.path()), (Names{"a.md", "big.md", "bin", "home"}));
  EXPECT_EQ(read_bytes(dir / "a.md"), "small note\n");
}

// --- awkward names ---------------------------------------------------------------------------

std::string run_ok(const std::string& command, const Json& args) {
  // Runs in this process, unguarded, so it suits input that is not expected to crash or block. A
  // failure is recorded without stopping the test, and "" is returned, which the callers that
  // parse the answer cannot read as JSON. The dump throws on text that is not valid UTF-8, so raw
  // bytes in an answer fail the test as well.
  const auto result = find_command(command)->run(args, CommandContext{});
  EXPECT_TRUE(result.ok()) << command << " " << args.dump() << ": " << (result.ok() ? "" : result.error());
  return result.ok() ? result.value().dump() : "";
}

// The counterpart of run_ok: an unexpected success is recorded and gives "", which equals none of
// the expected messages.
std::string run_error(const std::string& command, const Json& args) {
  const auto result = find_command(command)->run(args, CommandContext{});
  EXPECT_FALSE(result.ok()) << command << " " << args.dump();
  return result.ok() ? "" : result.error();
}

// Each name goes through a whole life: create, save, read, move into a folder of the same name,
// rename. A step uses the path left by the one before, so the first failure in a round usually
// brings others after it.
TEST(AwkwardNames, NewlinesAndLeadingDashesAreOrdinaryCharacters) {
  Scratch dir;
  const std::string s = dir.path();
  const std::vector<std::string> names = {"line\nbreak",      "-rf", "--help", "-", "\n",
                                          " lead and trail ", "a\tb"};
  for (const std::string& name : names) {
    // Written as JSON, a line feed or a tab shows as an escape instead of breaking up the trace.
    SCOPED_TRACE(Json(name).dump());
    const std::string file = s + "/" + name + ".md";
    EXPECT_EQ(run_ok("create_file", {{"parentDir", s}, {"name", name}}), Json(file).dump());
    EXPECT_EQ(run_ok("save_file", {{"path", file}, {"content", "needle " + name}}), "null");
    // Position 1 is right after the opening brace: "content" sorts before the other keys in the
    // answer.
    EXPECT_EQ(run_ok("read_file_meta", {{"path", file}}).find("\"content\":" + Json("needle " + name).dump()),
              1u);
    // The folder can have the bare name because create_file added ".md" to the file's.
    EXPECT_EQ(run_ok("create_folder", {{"parentDir", s}, {"name", name}}), Json(s + "/" + name).dump());
    EXPECT_EQ(run_ok("move_to_dir", {{"from", file}, {"destDir", s + "/" + name}}), "null");
    // The new name gets no ".md" added, and its leading dash makes every renamed file look like an
    // option.
    EXPECT_EQ(run_ok("rename_path", {{"from", s + "/" + name + "/" + name + ".md"}, {"newName", "-" + name}}),
              "null");
    EXPECT_TRUE(exists(s + "/" + name + "/-" + name));
  }
  // The listing, the filter and the search see the same names.
  const Json listed = Json::parse(run_ok("list_dir", {{"path", s}}));
  // The files have all been moved into the folders, so the root holds just the seven folders.
  ASSERT_EQ(listed.size(), names.size());
  const Json filtered = Json::parse(run_ok("list_dir_filtered", {{"root", s}, {"query", "\n"}}));
  // Two of the seven names contain a line feed, "line\nbreak" and "\n", which gives two folders
  // and two files.
  EXPECT_EQ(filtered.size(), 4u);  // the two folders with a line feed and the file in each
  const Json found =
      Json::parse(run_ok("search_dir", {{"root", s}, {"query", "needle"}, {"caseSensitive", true}}));
  EXPECT_EQ(found["hits"].size(), 0u) << "the renamed files no longer end in .md";
}

// The limit applies to the final name in bytes, so an added extension counts and a letter outside
// ASCII counts more than once. Each command is tried at the limit, just past it, or both.
TEST(AwkwardNames, LongestNameIs255BytesAnd256IsRefusedWithTheSystemsReason) {
  Scratch dir;
  const std::string s = dir.path();
  write_bytes(s + "/a.md", "a");
  const std::string n252(252, 'n');  // 255 bytes with ".md"
  // With ".md" added this makes 256 bytes, one too many.
  const std::string n253(253, 'n');
  // 127 letters of two bytes each and one of a single byte make 255 bytes in only 128 characters.
  // A limit counted in characters would wrongly let the 256-byte name below through to a different
  // message.
  std::string cyrillic255;
  for (int i = 0; i < 127; ++i) cyrillic255 += "я";
  cyrillic255 += "z";
  const std::string n255(255, 'f');
  const std::string n256(256, 'f');

  EXPECT_EQ(run_ok("create_file", {{"parentDir", s}, {"name", n252}}), Json(s + "/" + n252 + ".md").dump());
  EXPECT_EQ(run_error("create_file", {{"parentDir", s}, {"name", n253}}),
            "Cannot create file " + s + "/" + n253 + ".md: " + kTooLong);
  EXPECT_EQ(run_ok("create_folder", {{"parentDir", s}, {"name", cyrillic255}}),
            Json(s + "/" + cyrillic255).dump());
  EXPECT_EQ(run_error("create_folder", {{"parentDir", s}, {"name", cyrillic255 + "z"}}),
            "Cannot create folder " + s + "/" + cyrillic255 + "z: " + kTooLong);
  EXPECT_EQ(run_ok("save_file", {{"path", s + "/" + n255}, {"content", "x"}}), "null");
  EXPECT_EQ(run_error("save_file", {{"path", s + "/" + n256}, {"content", "x"}}),
            "Cannot save " + s + "/" + n256 + ": " + kTooLong);
  EXPECT_EQ(run_error("read_file_meta", {{"path", s + "/" + n256}}),
            "Cannot read " + s + "/" + n256 + ": " + kTooLong);
  EXPECT_EQ(run_error("list_dir", {{"path", s + "/" + n256}}),
            "Cannot list " + s + "/" + n256 + ": " + kTooLong);
  // The refused rename must leave a.md in place, because the next rename starts from it.
  EXPECT_EQ(run_error("rename_path", {{"from", s + "/a.md"}, {"newName", n256}}),
            "Cannot move " + s + "/a.md: " + kTooLong);
  // 254 times "f" and an "a": again 255 bytes, but different from the file saved above, so that
  // neither takes the other's place.
  EXPECT_EQ(run_ok("rename_path", {{"from", s + "/a.md"}, {"newName", n255.substr(1) + "a"}}), "null");
  // Lists the accepted names alone, so a refused one that still left an entry fails here. Sorted
  // because the list is compared in order.
  Names expected = {n252 + ".md", n255.substr(1) + "a", n255, cyrillic255};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(s), expected);
}

TEST(AwkwardNames, BytesThatAreNotUtf8AreShownReplacedAndNeverCrashTheAnswer) {
  Scratch dir;
  const std::string s = dir.path();
  // The byte E9 would open a three-byte sequence in UTF-8, but a full stop follows it, so it is
  // replaced by a single U+FFFD.
  const std::string file = "caf\xE9.md";
  // FF and FE never occur in UTF-8, so each is replaced on its own and the shown name has two
  // U+FFFD.
  const std::string folder = "d\xFF\xFE";
  write_bytes(s + "/" + file, "needle in latin-1 name\n");
  ASSERT_EQ(mkdir((s + "/" + folder).c_str(), 0755), 0);
  write_bytes(s + "/" + folder + "/n.md", "needle in a folder\n");
  write_bytes(s + "/latin1-content.md", "needle caf\xE9\n");  // not UTF-8 inside: skipped
  const std::string file_text = "caf\xEF\xBF\xBD.md";
  const std::string folder_text = "d\xEF\xBF\xBD\xEF\xBF\xBD";

  // Getting here already shows that the answer held no raw bytes, since run_ok could not have
  // written them as JSON.
  const Json listed = Json::parse(run_ok("list_dir", {{"path", s}}));
  const Json expected = Json::array({
      Json{{"name", folder_text}, {"path", s + "/" + folder_text}, {"is_dir", true}},
      Json{{"name", file_text}, {"path", s + "/" + file_text}, {"is_dir", false}},
      Json{{"name", "latin1-content.md"}, {"path", s + "/latin1-content.md"}, {"is_dir", false}},
  });
  EXPECT_EQ(listed, expected);
  // The query is the replacement character itself, so the filter must compare the shown names. It
  // finds the folder and the file; n.md inside the folder does not match.
  const Json filtered = Json::parse(run_ok("list_dir_filtered", {{"root", s}, {"query", "\xEF\xBF\xBD"}}));
  EXPECT_EQ(filtered.size(), 2u);
  // Upper case against lower case in the files: matching without regard to case must work below a
  // folder with raw bytes in its name too.
  const Json found =
      Json::parse(run_ok("search_dir", {{"root", s}, {"query", "NEEDLE"}, {"caseSensitive", false}}));
  std::vector<std::string> paths;
  for (const Json& hit : found["hits"]) paths.push_back(hit["path"]);
  // Sorted so that the test does not depend on the order of the hits.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Names{s + "/" + file_text, s + "/" + folder_text + "/n.md"}));
  // The shown path names no file; the raw one is not valid text for the page to send.
  EXPECT_EQ(run_error("read_file_meta", {{"path", s + "/" + file_text}}),
            "Cannot read " + s + "/" + file_text + ": " + kNoEntry);
  EXPECT_EQ(run_error("open_file", {{"path", s + "/latin1-content.md"}}),
            "Cannot read " + s + "/latin1-content.md: stream did not contain valid UTF-8");
  // Raw bytes handed to the table directly still give answers the shell can send.
  const auto raw = find_command("list_dir")->run(Json{{"path", s + "/" + folder}}, CommandContext{});
  ASSERT_TRUE(raw.ok());
  EXPECT_NO_THROW(raw.value().dump(-1, ' ', false, Json::error_handler_t::replace));
  // The raw path must really open the folder: n.md is its one entry.
  EXPECT_EQ(raw.value().size(), 1u);
}

// --- special files ---------------------------------------------------------------------------

// Binds a Unix socket at `path` and leaves it there.
bool make_socket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The length must stay below the size of the field, so that at least one zero byte of the
  // cleared structure remains as the terminator; copy() adds none.
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // Closing the descriptor does not remove the name, so a socket file with nobody listening stays
  // behind for the cases.
  close(fd);
  return bound;
}

// The child may not take more than 1 GiB: reading a device without end fails instead of
// eating the machine's memory.
void limit_memory() {
  // 1,073,741,824 bytes of address space. Soft and hard limit are equal, so an ordinary process
  // cannot raise it again.
  const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
  setrlimit(RLIMIT_AS, &limit);
}

// Opening a pipe normally waits until the other end is opened too, so a careless open would hang.
// The guarded child turns such a hang into a failed case, and its memory limit does the same for
// endless reading.
TEST(SpecialFiles, PipesSocketsAndDevicesNeverBlockACommand) {
  Scratch dir;
  const std::string s = dir.path();
  const std::string pipe = s + "/pipe.md";
  const std::string sock = s + "/sock.md";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  ASSERT_TRUE(make_socket(sock));
  ASSERT_EQ(symlink("/dev/zero", (s + "/zero.md").c_str()), 0);
  // The relative target is resolved from the link's own folder, so it reaches the pipe wherever
  // the scratch folder lies.
  ASSERT_EQ(symlink("pipe.md", (s + "/pipe-link.md").c_str()), 0);
  write_bytes(s + "/real.md", "needle\n");

  // One text for pipes, sockets and devices, reached directly or through a link: the refusal is
  // the same for each of them.
  const auto cannot_read = [](const std::string& path) {
    return fails("Cannot read " + path + ": " + kInvalid);
  };
  // Error 6 on saving is what a non-blocking open for writing gives on a pipe without a reader,
  // and what opening a socket gives. /dev/null is the exception that may be written to. The
  // attempt to move real.md must fail and leave it there, as the search in the last case expects
  // to find it.
  std::vector<Case> cases = {
      {"pipe without writer", "read_file_meta", {{"path", pipe}}, cannot_read(pipe)},
      {"pipe without writer", "open_file", {{"path", pipe}}, cannot_read(pipe)},
      {"link to a pipe", "read_file_meta", {{"path", s + "/pipe-link.md"}}, cannot_read(s + "/pipe-link.md")},
      {"socket", "read_file_meta", {{"path", sock}}, cannot_read(sock)},
      {"/dev/null", "read_file_meta", {{"path", "/dev/null"}}, cannot_read("/dev/null")},
      {"/dev/zero", "read_file_meta", {{"path", "/dev/zero"}}, cannot_read("/dev/zero")},
      {"/dev/zero", "open_file", {{"path", "/dev/zero"}}, cannot_read("/dev/zero")},
      {"link to /dev/zero", "read_file_meta", {{"path", s + "/zero.md"}}, cannot_read(s + "/zero.md")},
      {"pipe without reader",
       "save_file",
       {{"path", pipe}, {"content", "x"}},
       fails("Cannot save " + pipe + ": " + kNoDevice)},
      {"link to a pipe",
       "save_file",
       {{"path", s + "/pipe-link.md"}, {"content", "x"}},
       fails("Cannot save " + s + "/pipe-link.md: " + kNoDevice)},
      {"socket",
       "save_file",
       {{"path", sock}, {"content", "x"}},
       fails("Cannot save " + sock + ": " + kNoDevice)},
      {"/dev/null", "save_file", {{"path", "/dev/null"}, {"content", "x"}}, ok("null")},
      {"pipe as folder", "list_dir", {{"path", pipe}}, fails("Cannot list " + pipe + ": " + kNotDir)},
      {"socket as folder", "list_dir", {{"path", sock}}, fails("Cannot list " + sock + ": " + kNotDir)},
      {"/dev/null as folder",
       "list_dir",
       {{"path", "/dev/null"}},
       fails("Cannot list /dev/null: " + kNotDir)},
      {"pipe as root",
       "list_dir_filtered",
       {{"root", pipe}, {"query", "a"}},
       fails("Cannot search " + pipe + ": not a directory")},
      {"pipe as root",
       "search_dir",
       {{"root", pipe}, {"query", "a"}, {"caseSensitive", false}},
       fails("Cannot search " + pipe + ": not a directory")},
      {"pipe as parent",
       "create_file",
       {{"parentDir", pipe}, {"name", "n"}},
       fails(pipe + " is not a directory")},
      {"/dev/null as parent",
       "create_folder",
       {{"parentDir", "/dev/null"}, {"name", "n"}},
       fails("/dev/null is not a directory")},
      {"/dev/null as target folder",
       "move_to_dir",
       {{"from", s + "/real.md"}, {"destDir", "/dev/null"}},
       fails("Cannot move " + s + "/real.md: " + kNotDir)},
      // Inside a tree they are skipped by the search and listed as files.
      {"tree with special files",
       "search_dir",
       {{"root", s}, {"query", "needle"}, {"caseSensitive", false}},
       ok(Json{{"hits", Json::array({Json{{"path", s + "/real.md"}, {"line_no", 1}, {"line", "needle"}}})},
               {"truncated", false}}
              .dump())},
  };
  run_cases(cases, {}, limit_memory);

  const Outcome filtered = run_guarded("list_dir_filtered", {{"root", s}, {"query", ".md"}});
  ASSERT_EQ(filtered.kind, Outcome::answered) << test::describe(filtered);
  // All five names contain ".md", links and special files included; none may be left out or make
  // the filter stop.
  EXPECT_EQ(Json::parse(filtered.text).size(), 5u);
  // Saving to a pipe, a link or a socket must not have put a regular file in its place or left a
  // temporary one.
  EXPECT_EQ(names_in(s), (Names{"pipe-link.md", "pipe.md", "real.md", "sock.md", "zero.md"}));
}

// A rename cannot cross file systems, so a move to another one has to copy and then remove.
// Copying a pipe could wait for ever and copying an endless device would not finish, so both must
// be refused with the source untouched.
TEST(SpecialFiles, AreNotCopiedWhenMovedToAnotherFileSystem) {
  Scratch dir;
  const std::string s = dir.path();
  const test::SmallTmpfs other(s + "/other", "1m");
  // Mounting needs rights that not every machine grants. Without a second file system the move
  // would be a plain rename and the copying would go untested.
  if (!other.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string dest = s + "/other";
  ASSERT_EQ(mkdir((s + "/tree").c_str(), 0755), 0);
  // The folder holds a regular file next to the pipe, so a move that copies until it meets the
  // pipe has something to lose.
  write_bytes(s + "/tree/a.md", "a");
  ASSERT_EQ(mkfifo((s + "/tree/pipe.md").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((s + "/pipe.md").c_str(), 0644), 0);
  // Creating a device node takes privileges as well; without them only this case is dropped and
  // the others still run.
  const bool have_device = mknod((s + "/zero.md").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
  write_bytes(s + "/real.md", "real");

  std::vector<Case> cases = {
      {"pipe",
       "move_to_dir",
       {{"from", s + "/pipe.md"}, {"destDir", dest}},
       fails("Cannot move " + s + "/pipe.md: " + kInvalid)},
      {"folder holding a pipe",
       "move_to_dir",
       {{"from", s + "/tree"}, {"destDir", dest}},
       fails("Cannot move " + s + "/tree: " + kInvalid)},
      {"regular file", "move_to_dir", {{"from", s + "/real.md"}, {"destDir", dest}}, ok("null")},
  };
  if (have_device) {
    cases.push_back({"device that never ends",
                     "move_to_dir",
                     {{"from", s + "/zero.md"}, {"destDir", dest}},
                     fails("Cannot move " + s + "/zero.md: " + kInvalid)});
  }
  // A device copied as a file could fill any disk: the child may write 2 MiB at most.
  run_cases(cases, {}, [] {
    // 2,097,152 bytes. Going past the limit raises SIGXFSZ, which ends the process by default;
    // with the signal ignored the write fails instead, and the command can still answer with an
    // error.
    const rlimit limit{rlim_t{2} << 20, rlim_t{2} << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
  });
  struct stat st {};
  // lstat looks at the entry itself and opens nothing, so the check cannot block on the pipe.
  ASSERT_EQ(lstat((s + "/pipe.md").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
  // Both entries must still be in the source: a refused move may not have removed what it had
  // already copied.
  EXPECT_EQ(names_in(s + "/tree"), (Names{"a.md", "pipe.md"}));
  if (have_device) {
    EXPECT_TRUE(exists(s + "/zero.md"));
  }
  EXPECT_EQ(read_bytes(dest + "/real.md"), "real");
  // A refused move may not leave an entry under the old name at the destination either.
  EXPECT_FALSE(exists(dest + "/pipe.md"));
  EXPECT_FALSE(exists(dest + "/zero.md"));
}

// --- links -----------------------------------------------------------------------------------

TEST(Links, LoopsAndLinksOutOfTheTreeAreNeverWalked) {
  Scratch dir;
  // A second scratch folder, so that its documents can be reached from the tree only through a
  // link.
  Scratch outside;
  write_bytes(outside / "secret.md", "needle outside\n");
  write_bytes(outside / "deeper.md", "needle deeper outside\n");
  const std::string t = dir / "tree";
  ASSERT_EQ(mkdir(t.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((t + "/real").c_str(), 0755), 0);
  write_bytes(t + "/real/note.md", "needle inside\n");
  // A link to itself, a pair that point at each other, and links to the parent, to the root of the
  // file system and to the outside folder and document. Following "up" would come back to the
  // tree, and "slash" would lead through the whole machine.
  for (const auto& [name, target] :
       std::vector<std::pair<std::string, std::string>>{{"loop", "loop"},
                                                        {"ping", "pong"},
                                                        {"pong", "ping"},
                                                        {"loop.md", "loop.md"},
                                                        {"up", ".."},
                                                        {"slash", "/"},
                                                        {"outside-dir", outside.path()},
                                                        {"outside.md", outside / "secret.md"}}) {
    ASSERT_EQ(symlink(target.c_str(), (t + "/" + name).c_str()), 0) << name;
  }
  // The expected listings are also a check of order: the folder first, then the rest by name. In
  // the filter's answer "real" is followed by its own match, note.md, before the links that
  // contain an "e".
  const std::vector<Case> cases = {
      {"self loop", "list_dir", {{"path", t + "/loop"}}, fails("Cannot list " + t + "/loop: " + kLoop)},
      {"two-link loop", "list_dir", {{"path", t + "/ping"}}, fails("Cannot list " + t + "/ping: " + kLoop)},
      {"loop as root",
       "list_dir_filtered",
       {{"root", t + "/loop"}, {"query", "o"}},
       fails("Cannot search " + t + "/loop: not a directory")},
      {"loop as root",
       "search_dir",
       {{"root", t + "/ping"}, {"query", "o"}, {"caseSensitive", false}},
       fails("Cannot search " + t + "/ping: not a directory")},
      {"loop as document",
       "read_file_meta",
       {{"path", t + "/loop.md"}},
       fails("Cannot read " + t + "/loop.md: " + kLoop)},
      {"loop as document",
       "save_file",
       {{"path", t + "/loop.md"}, {"content", "x"}},
       fails("Cannot save " + t + "/loop.md: " + kLoop)},
      {"loop as document",
       "save_file",
       {{"path", t + "/ping"}, {"content", "x"}},
       fails("Cannot save " + t + "/ping: " + kLoop)},
      {"loop as parent",
       "create_file",
       {{"parentDir", t + "/loop"}, {"name", "n"}},
       fails(t + "/loop is not a directory")},
      // Links are files to the listings: none is descended into, wherever it points.
      {"listing",
       "list_dir",
       {{"path", t}},
       ok(R"([{"name":"real","path":")" + t + R"(/real","is_dir":true},)" + R"({"name":"loop","path":")" + t +
          R"(/loop","is_dir":false},)" + R"({"name":"loop.md","path":")" + t +
          R"(/loop.md","is_dir":false},)" + R"({"name":"outside-dir","path":")" + t +
          R"(/outside-dir","is_dir":false},)" + R"({"name":"outside.md","path":")" + t +
          R"(/outside.md","is_dir":false},)" + R"({"name":"ping","path":")" + t +
          R"(/ping","is_dir":false},)" + R"({"name":"pong","path":")" + t + R"(/pong","is_dir":false},)" +
          R"({"name":"slash","path":")" + t + R"(/slash","is_dir":false},)" + R"({"name":"up","path":")" + t +
          R"(/up","is_dir":false}])")},
      {"filter",
       "list_dir_filtered",
       {{"root", t}, {"query", "e"}},
       ok(R"([{"name":"real","path":")" + t + R"(/real","is_dir":true},)" + R"({"name":"note.md","path":")" +
          t + R"(/real/note.md","is_dir":false},)" + R"({"name":"outside-dir","path":")" + t +
          R"(/outside-dir","is_dir":false},)" + R"({"name":"outside.md","path":")" + t +
          R"(/outside.md","is_dir":false}])")},
  };
  run_cases(cases);
  // A link to a Markdown file is read wherever it points; a link to a folder never is.
  const Outcome searched =
      run_guarded("search_dir", {{"root", t}, {"query", "needle"}, {"caseSensitive", true}});
  // Both are needed before the parsing below, since an error text is not JSON.
  ASSERT_TRUE(searched.kind == Outcome::answered && searched.ok) << test::describe(searched);
  const Json result = Json::parse(searched.text);
  std::vector<std::string> lines;
  for (const Json& hit : result["hits"]) lines.push_back(hit["line"]);
  std::sort(lines.begin(), lines.end());
  // "needle deeper outside" would mean that outside-dir was entered. A second "needle inside" or
  // "needle outside" would mean that a link led round to a document already seen.
  EXPECT_EQ(lines, (Names{"needle inside", "needle outside"}));
}

// --- deep trees ------------------------------------------------------------------------------

// Makes `levels` nested folders named `name` below `root`, each holding `file` (if given),
// without ever using a long path.
void make_chain(const std::string& root, const std::string& name, int levels, const std::string& file) {
  // Each step works relative to the open folder with the at-calls, so no path grows with the
  // depth. A failed ASSERT returns from this function only, and the calling test goes on with a
  // shorter chain.
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0) << level;
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The parent is closed as soon as the child has been opened, so the number of open descriptors
    // stays the same however deep the chain gets.
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    // An empty file name leaves the folders bare. Otherwise the file goes into the new folder,
    // never into root itself: a root document has to be written separately.
    if (!file.empty()) {
      const int f = openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(f, 0);
      ASSERT_EQ(write(f, "needle\n", 7), 7);
      close(f);
    }
  }
  close(fd);
}

// Two chains test two limits: 300 short names go far beyond the walking depth but stay within the
// path length, while 20 long names do the opposite for the commands that take a path.
TEST(DeepTrees, WalksStopAtTheirDepthAndOverlongPathsFailWithTheSystemsReason) {
  Scratch dir;
  const std::string deep = dir / "deep";
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  write_bytes(deep + "/hit.md", "needle\n");
  // 300 levels add only 600 bytes to the path, so it is the depth that ends the walk and not the
  // length.
  make_chain(deep, "d", 300, "hit.md");

  const Outcome filtered = run_guarded("list_dir_filtered", {{"root", deep}, {"query", "hit"}});
  ASSERT_EQ(filtered.kind, Outcome::answered) << test::describe(filtered);
  const Json entries = Json::parse(filtered.text);
  // Files in the root and in the folders of depth 1 to 12, with those 12 folders.
  EXPECT_EQ(entries.size(), 25u);
  const Outcome searched =
      run_guarded("search_dir", {{"root", deep}, {"query", "needle"}, {"caseSensitive", true}});
  ASSERT_EQ(searched.kind, Outcome::answered) << test::describe(searched);
  // One in the root and one at each depth from 1 to 12: the same 13 files that the filter found.
  EXPECT_EQ(Json::parse(searched.text)["hits"].size(), 13u);

  // Twenty folders of 250 bytes: a path longer than the system takes.
  const std::string long_name(250, 'p');
  // Twenty times 251 bytes, counting the slash, makes 5,020 bytes, above the 4,096 of PATH_MAX on
  // Linux.
  make_chain(dir.path(), long_name, 20, "note.md");
  std::string long_path = dir.path();
  for (int i = 0; i < 20; ++i) long_path += "/" + long_name;
  // Guards the cases below: with a path the system accepts they would fail for a reason that has
  // nothing to do with the commands.
  ASSERT_GT(long_path.size(), size_t{PATH_MAX});
  const std::vector<Case> cases = {
      {"folder", "list_dir", {{"path", long_path}}, fails("Cannot list " + long_path + ": " + kTooLong)},
      {"document",
       "read_file_meta",
       {{"path", long_path + "/note.md"}},
       fails("Cannot read " + long_path + "/note.md: " + kTooLong)},
      {"document",
       "save_file",
       {{"path", long_path + "/note.md"}, {"content", "x"}},
       fails("Cannot save " + long_path + "/note.md: " + kTooLong)},
      {"parent",
       "create_file",
       {{"parentDir", long_path}, {"name", "n"}},
       fails(long_path + " is not a directory")},
      {"root",
       "search_dir",
       {{"root", long_path}, {"query", "needle"}, {"caseSensitive", false}},
       fails("Cannot search " + long_path + ": not a directory")},
  };
  run_cases(cases);
  // The search goes into the long-named chain as well, but 12 levels take only 3,012 bytes, so it
  // reaches its depth before the path becomes too long.
  const Outcome walked =
      run_guarded("search_dir", {{"root", dir.path()}, {"query", "needle"}, {"caseSensitive", true}});
  ASSERT_EQ(walked.kind, Outcome::answered) << test::describe(walked);
  // One level less of each chain than from its own root: 12 from each.
  EXPECT_EQ(Json::parse(walked.text)["hits"].size(), 24u);
}

// --- files that vanish or change while a command runs ----------------------------------------

TEST(Vanishing, ListingsSearchesAndReadsKeepWorkingWhileTheTreeChanges) {
  // The commands run in this process next to a thread that keeps changing the tree. Entries may
  // vanish between being listed and being opened; that must never turn into an error of the whole
  // command, nor may a document come back as a mixture of two versions.
  Scratch dir;
  const std::string root = dir / "churn";
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  const std::string doc = root + "/doc.md";
  const std::string first(64 * 1024, 'A');
  const std::string second = std::string(3 << 20, 'B') + "\nneedle B\n";  // too large for the search
  // Written before the thread starts, so the first round already has a document to read.
  write_bytes(doc, first);

  // Changes the tree without pause until the test ends, however it ends.
  struct Churn {
    // Atomic because the test thread sets it while the other one reads it without a lock.
    std::atomic<bool> stop{false};
    std::thread thread;
    // A failed ASSERT leaves the test early, and destroying a thread that is still joinable would
    // end the program. The object is declared after the folder and the texts that the thread uses,
    // so it is destroyed first and the thread has stopped before they go.
    ~Churn() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } churn;
  churn.thread = std::thread([&] {
    for (unsigned i = 0; !churn.stop; ++i) {
      // An exception that left the thread's function would end the whole program.
      try {
        const std::string folder = root + "/f" + std::to_string(i % 8);
        mkdir(folder.c_str(), 0755);
        write_bytes(folder + "/n.md", "needle\n");
        // The new content is written in full under another name and then renamed over the
        // document, so a reader opens either the old file or the new one and never a half-written
        // one.
        const std::string next = root + "/.next";
        // Even rounds put the large text in place and odd rounds the small one with a match.
        // Removal comes every third round, so both are placed with and without the gap: round 0
        // large after a removal, 1 small without, 2 large without, 3 small after one.
        write_bytes(next, i % 2 == 0 ? second : first + "\nneedle A\n");
        if (i % 3 == 0) unlink(doc.c_str());  // gone for a moment
        rename(next.c_str(), doc.c_str());
        unlink((folder + "/n.md").c_str());
        rmdir(folder.c_str());
      } catch (const std::exception&) {
        // A step failed: the next round goes on.
      }
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  int rounds = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    ++rounds;
    const auto listed = find_command("list_dir")->run({{"path", root}}, CommandContext{});
    // The folder itself is never removed, so a listing has no reason to fail even when entries
    // disappear under it.
    ASSERT_TRUE(listed.ok()) << listed.error();
    const auto filtered =
        find_command("list_dir_filtered")->run({{"root", root}, {"query", "n"}}, CommandContext{});
    ASSERT_TRUE(filtered.ok()) << filtered.error();
    const auto searched =
        find_command("search_dir")
            ->run({{"root", root}, {"query", "needle"}, {"caseSensitive", true}}, CommandContext{});
    ASSERT_TRUE(searched.ok()) << searched.error();
    for (const Json& hit : searched.value()["hits"]) {
      const std::string line = hit["line"];
      // "needle B" stands only in the text that is too large for the search, so finding it, or a
      // piece of a line, is a failure.
      ASSERT_TRUE(line == "needle" || line == "needle A") << line;
    }
    const auto read = find_command("read_file_meta")->run({{"path", doc}}, CommandContext{});
    if (read.ok()) {
      const std::string content = read.value()["content"];
      // The whole versions have 65,536, 3,145,738 and 65,546 bytes. The length in the message
      // helps to tell a shortened read from a mixed one.
      ASSERT_TRUE(content == first || content == second || content == first + "\nneedle A\n")
          << "a mix of " << content.size() << " bytes";
    } else {
      // Reading may fail while the document is gone, but only with a proper message: rfind from
      // position 0 checks that the text starts with "Cannot ".
      ASSERT_EQ(read.error().rfind("Cannot ", 0), 0u) << read.error();
    }
  }
  // With only a few rounds the commands would hardly have met a changing tree, and the checks
  // above would show little.
  EXPECT_GT(rounds, 10);
}

}  // namespace
}  // namespace quiltpad
