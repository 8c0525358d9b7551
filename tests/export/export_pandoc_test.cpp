/*
 * Runs export_pandoc from end to end in throwaway folders and checks its result, its messages and
 * the files it leaves behind. The fixture points TMPDIR at a private folder, and a test puts a
 * shell script or a link to the system's pandoc beside the pretend program. Such a script sees the
 * output path as $7 and the input as $8, and may leave notes that the test reads afterwards.
 * TMPDIR, PATH and the working folder belong to the whole process, so whatever changes them has to
 * put them back.
 */
#include "export/export_pandoc.h"

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "common/scratch.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace quiltpad {
namespace {

using test::read_file;
using test::write_file;

// getline drops the newline and reports no extra line after the last one, so eight arguments
// printed one per line come back as eight elements, an empty argument included.
std::vector<std::string> read_lines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What the system's pandoc reads out of a converted document.
std::string read_back_as_plain_text(const std::string& format, const std::string& path) {
  // g_spawn_sync wants a null-terminated list of mutable strings, hence the closing nullptr and
  // the cast below. No shell is involved, so a path with spaces stays one argument.
  const gchar* argv[] = {"/usr/bin/pandoc", "-f", format.c_str(), "-t", "plain", path.c_str(), nullptr};
  gchar* out = nullptr;
  gint status = -1;
  const gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL,
                                    nullptr, nullptr, &out, nullptr, &status, nullptr);
  // out stays null when the program could not be started, and a std::string must not be built from
  // null. The copy is made before g_free releases the buffer.
  std::string text = ran && out != nullptr ? out : "";
  g_free(out);
  // status is a raw wait status, not an exit code. GLib's check treats both a non-zero exit and
  // death by a signal as failure.
  EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr)) << "pandoc could not read " << path;
  return text;
}

// directory_iterator gives no fixed order, so callers here look at emptiness or size and do not
// compare the names as a sequence.
std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// A fake installation in a fresh folder: the program's path app/quiltpad, a
// private TMPDIR and a folder for outputs. Stand-in pandoc scripts go beside the
// program and leave their notes in app/.
class ExportPandocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quiltpad-export-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(app_dir());
    fs::create_directories(tmp_dir());
    fs::create_directories(out_dir());
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may stop being valid once the variable is changed.
    const char* old_tmpdir = std::getenv("TMPDIR");
    had_tmpdir_ = old_tmpdir != nullptr;
    if (had_tmpdir_) old_tmpdir_ = old_tmpdir;
    setenv("TMPDIR", tmp_dir().c_str(), 1);
  }

  void TearDown() override {
    // An unset TMPDIR and an empty one are different states, which is why a flag is kept beside
    // the saved text.
    if (had_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    // With an error_code, remove_all reports trouble through it instead of throwing out of the
    // teardown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path app_dir() const { return root_ / "app"; }
  fs::path tmp_dir() const { return root_ / "tmp"; }
  fs::path out_dir() const { return root_ / "out"; }
  std::string executable() const { return (app_dir() / "quiltpad").string(); }

  // Places an executable shell script named pandoc in `folder`.
  static void install_pandoc(const fs::path& folder, const std::string& body) {
    // Installing again in the same folder replaces the script, which lets a table-driven test swap
    // behaviour between cases. The execute permission is set afterwards, as a freshly written file
    // normally lacks it.
    const fs::path script = folder / "pandoc";
    write_file(script, "#!/bin/sh\n" + body);
    fs::permissions(script, fs::perms::owner_all);
  }

  // A stand-in that records its arguments, working folder, an environment
  // variable and a copy of its input, then runs `tail`.
  void install_recording_pandoc(const std::string& tail) const {
    // The ": >" line empties the notes of an earlier run before the loop appends. The input is
    // copied because the export deletes its temporary file before returning. The args file also
    // shows that the script ran at all, so tests of early refusals check that it is absent.
    install_pandoc(app_dir(),
                   "here=$(dirname \"$0\")\n"
                   ": > \"$here/args\"\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$here/args\"; done\n"
                   "pwd > \"$here/cwd\"\n"
                   "printf '%s' \"$QUILTPAD_TEST_MARK\" > \"$here/env\"\n"
                   "cp \"$8\" \"$here/input-copy\"\n" +
                       tail);
  }

  fs::path root_;
  // Tells TearDown whether to restore old_tmpdir_ or to remove the variable.
  bool had_tmpdir_ = false;
  std::string old_tmpdir_;
};

TEST_F(ExportPandocTest, RunsPandocWithTheEightArgumentsOnATemporaryCopyOfTheText) {
  install_recording_pandoc("echo 'warning: something odd' >&2\nexit 0\n");
  // Set in the test's own process: the script can only note this value if the export passes its
  // environment on to the child.
  setenv("QUILTPAD_TEST_MARK", "inherited", 1);
  const std::string markdown = "# Заголовок\n\n- one\n- two\n\n```\ncode\n```\n";
  const std::string out = (out_dir() / "report.docx").string();

  const auto result = export_pandoc(markdown, "docx", out, executable());
  unsetenv("QUILTPAD_TEST_MARK");

  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), out);  // warnings on the error output are dropped
  const auto args = read_lines(app_dir() / "args");
  ASSERT_EQ(args.size(), 8u);
  // The first seven arguments are predictable and compared as a whole. The eighth is a temporary
  // name with a random part, so its folder, beginning and ending are checked separately.
  const std::vector<std::string> fixed(args.begin(), args.begin() + 7);
  EXPECT_EQ(fixed, (std::vector<std::string>{"-f", "gfm+tex_math_dollars", "-t", "docx", "-s", "-o", out}));
  const fs::path input(args[7]);
  EXPECT_EQ(input.parent_path(), tmp_dir());
  EXPECT_TRUE(input.filename().string().starts_with("quiltpad-export")) << input;
  EXPECT_TRUE(input.filename().string().ends_with(".md")) << input;
  EXPECT_EQ(read_file(app_dir() / "input-copy"), markdown);
  // The child must start in the caller's working folder, since a relative output path would
  // otherwise land elsewhere.
  EXPECT_EQ(read_lines(app_dir() / "cwd"), std::vector<std::string>{fs::current_path().string()});
  EXPECT_EQ(read_file(app_dir() / "env"), "inherited");
  EXPECT_FALSE(fs::exists(input));
  EXPECT_TRUE(folder_entries(tmp_dir()).empty());
}

TEST_F(ExportPandocTest, EmptyTextStillRunsPandocOnAnEmptyFile) {
  install_recording_pandoc("exit 0\n");
  const std::string out = (out_dir() / "empty.odt").string();
  const auto result = export_pandoc("", "odt", out, executable());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), out);
  // read_file alone might not tell an empty copy from a missing one, so existence is checked
  // first.
  EXPECT_TRUE(fs::exists(app_dir() / "input-copy"));
  EXPECT_EQ(read_file(app_dir() / "input-copy"), "");
  EXPECT_TRUE(folder_entries(tmp_dir()).empty());
}

TEST_F(ExportPandocTest, FailuresOfPandocCarryItsErrorOutput) {
  struct Case {
    const char* name;
    const char* script;
    std::string expected;
  };
  // The message is the fixed prefix followed by the error output as it came, final newline
  // included. Standard output is not mixed in. Octal \377 is the byte 0xFF, which is not valid
  // UTF-8 and comes back as U+FFFD, written EF BF BD.
  const Case cases[] = {
      {"exit 1 with a complaint", "printf 'complaint' >&2\nexit 1\n", "Pandoc error: complaint"},
      {"exit 64 with lines", "printf 'line 1\\nline 2\\n' >&2\nexit 64\n", "Pandoc error: line 1\nline 2\n"},
      {"exit 1 in silence", "exit 1\n", "Pandoc error: "},
      {"ended by a signal", "printf 'dying' >&2\nkill -9 $$\n", "Pandoc error: dying"},
      {"invalid UTF-8", "printf 'bad \\377 byte' >&2\nexit 2\n", "Pandoc error: bad \xEF\xBF\xBD byte"},
      {"output ignored", "echo 'to stdout'\nprintf 'to stderr' >&2\nexit 1\n", "Pandoc error: to stderr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install_pandoc(app_dir(), c.script);
    const auto result = export_pandoc("text", "rtf", (out_dir() / "x.rtf").string(), executable());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_TRUE(folder_entries(tmp_dir()).empty());
  }
}

TEST_F(ExportPandocTest, PandocMissingOrNotRunnableFailsToRunAndWritesNothing) {
  // A working pandoc on the search path must not be used instead.
  const fs::path on_path = root_ / "path";
  fs::create_directories(on_path);
  // If this one were used, it would create the output file, which the check at the end would
  // notice.
  install_pandoc(on_path, "touch \"$7\"\nexit 0\n");
  const char* path_env = std::getenv("PATH");
  const std::string old_path = path_env != nullptr ? path_env : "";
  setenv("PATH", (on_path.string() + ":" + old_path).c_str(), 1);

  const std::string out = (out_dir() / "never.docx").string();
  const auto missing = export_pandoc("# x", "docx", out, executable());

  write_file(app_dir() / "pandoc", "#!/bin/sh\ntouch \"$7\"\n");
  // Read and write but no execute permission: the file is found, yet starting it fails. This is a
  // different path to the same kind of message as a missing file.
  fs::permissions(app_dir() / "pandoc", fs::perms::owner_read | fs::perms::owner_write);
  const auto not_executable = export_pandoc("# x", "docx", out, executable());
  // Restored before the first assertion, because a failing ASSERT leaves the test at once and
  // later tests would inherit the changed search path.
  setenv("PATH", old_path.c_str(), 1);

  for (const auto* result : {&missing, &not_executable}) {
    ASSERT_FALSE(result->ok());
    EXPECT_TRUE(result->error().starts_with("Pandoc failed to run: ")) << result->error();
    // Some reason has to follow the prefix; its wording is left open.
    EXPECT_GT(result->error().size(), std::string("Pandoc failed to run: ").size());
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(folder_entries(tmp_dir()).empty());
}

TEST_F(ExportPandocTest, PipesAndDevicesAsTheOutputAreRefusedBeforePandocRuns) {
  // pandoc would wait forever to write into a pipe that nobody reads.
  install_recording_pandoc("exit 0\n");
  const fs::path fifo = out_dir() / "pipe.docx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The link has an ordinary name, so the refusal must look at what the link leads to and not at
  // the link itself.
  fs::create_symlink(fifo, out_dir() / "link-to-pipe.docx");

  for (const std::string& out :
       {fifo.string(), (out_dir() / "link-to-pipe.docx").string(), std::string("/dev/null")}) {
    SCOPED_TRACE(out);
    const auto result = export_pandoc("# x", "docx", out, executable());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Pandoc failed to run: Invalid argument (os error 22)");
    EXPECT_FALSE(fs::exists(app_dir() / "args"));  // pandoc never ran
    EXPECT_TRUE(folder_entries(tmp_dir()).empty());
  }
  // The refusal must also leave the pipe in place, not remove it or replace it with a regular
  // file.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(ExportPandocTest, ADevelopmentLayoutFindsPandocInTheParentOfDeps) {
  const fs::path deps = app_dir() / "deps";
  fs::create_directories(deps);
  // This copy sits right beside the program and fails if chosen, so success shows that a folder
  // named deps is passed over in favour of its parent.
  install_pandoc(deps, "printf 'wrong pandoc' >&2\nexit 1\n");
  install_pandoc(app_dir(), "touch \"$7\"\nexit 0\n");
  const std::string out = (out_dir() / "from-deps.docx").string();

  const auto result = export_pandoc("# x", "docx", out, (deps / "quiltpad").string());

  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(fs::exists(out));
}

TEST_F(ExportPandocTest, UnknownProgramFolderIsReportedAndLeavesNoTemporaryFile) {
  // Neither value has a folder part, so there is no place beside the program in which to look.
  for (const std::string exe : {"", "quiltpad"}) {
    SCOPED_TRACE(exe);
    const auto result = export_pandoc("# x", "docx", (out_dir() / "a.docx").string(), exe);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with("Pandoc sidecar not found: ")) << result.error();
    EXPECT_TRUE(folder_entries(tmp_dir()).empty());
  }
}

TEST_F(ExportPandocTest, UnusableTemporaryFolderIsATempFileError) {
  install_recording_pandoc("exit 0\n");
  // TearDown puts the real value back, so the test need not do so itself.
  setenv("TMPDIR", (root_ / "no-such-folder").c_str(), 1);
  const auto result = export_pandoc("# x", "docx", (out_dir() / "a.docx").string(), executable());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Temp file error: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(app_dir() / "args"));  // pandoc never ran
}

TEST_F(ExportPandocTest, ExistingFilesAndLinksInTheTemporaryFolderAreLeftAlone) {
  install_recording_pandoc("exit 0\n");
  const fs::path victim = root_ / "victim.txt";
  write_file(victim, "precious");
  fs::create_symlink(victim, tmp_dir() / "quiltpad-export.md");
  fs::create_symlink(victim, tmp_dir() / "quiltpad-exportXXXXXX.md");
  // Creating a file through this link would make root_/dangling appear, which is checked below.
  fs::create_symlink(root_ / "dangling", tmp_dir() / "quiltpad-export000000.md");
  write_file(tmp_dir() / "quiltpad-export111111.md", "someone else's");

  const auto result = export_pandoc("# replaced?", "docx", (out_dir() / "a.docx").string(), executable());

  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_EQ(fs::read_symlink(tmp_dir() / "quiltpad-export.md"), victim);
  EXPECT_EQ(fs::read_symlink(tmp_dir() / "quiltpad-exportXXXXXX.md"), victim);
  EXPECT_FALSE(fs::exists(root_ / "dangling"));
  EXPECT_EQ(read_file(tmp_dir() / "quiltpad-export111111.md"), "someone else's");
  // Three links and one file were there before. A fifth entry would be a leftover of the export,
  // and fewer would mean it removed something that was not its own.
  EXPECT_EQ(folder_entries(tmp_dir()).size(), 4u);
  EXPECT_EQ(read_file(app_dir() / "input-copy"), "# replaced?");
}

TEST_F(ExportPandocTest, ExportsRunningAtOnceUseTheirOwnTemporaryFiles) {
  // Copies the input to the output after a pause, so the runs overlap.
  install_pandoc(app_dir(), "sleep 0.3\ncp \"$8\" \"$7\"\n");
  constexpr int kRuns = 4;
  // Both vectors get their full size before a thread starts, so elements never move. Each thread
  // writes its own slot in answers, which needs no lock, and the slots are read after the joins.
  std::vector<std::string> outputs(kRuns);
  std::vector<std::string> answers(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    outputs[i] = (out_dir() / ("doc" + std::to_string(i) + ".docx")).string();
    // i is captured by value, because the loop variable changes while the threads run; the vectors
    // outlive the threads and are captured by reference.
    threads.emplace_back([&, i] {
      const auto result = export_pandoc("document " + std::to_string(i), "docx", outputs[i], executable());
      answers[i] = result.ok() ? result.value() : "error: " + result.error();
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kRuns; ++i) {
    EXPECT_EQ(answers[i], outputs[i]);
    // If two runs shared a temporary file, one output would hold another run's text, such as
    // "document 2" in doc1.docx.
    EXPECT_EQ(read_file(outputs[i]), "document " + std::to_string(i));
  }
  EXPECT_TRUE(folder_entries(tmp_dir()).empty());
}

// One real conversion per format with the system's pandoc, read back where pandoc can.
TEST_F(ExportPandocTest, RealPandocConvertsToWordOpenDocumentAndRtf) {
  const fs::path system_pandoc = "/usr/bin/pandoc";
  if (access(system_pandoc.c_str(), X_OK) != 0) GTEST_SKIP() << "no pandoc on this machine";
  // The link makes the system's program look like the one installed beside quiltpad, so the normal
  // lookup finds it.
  fs::create_symlink(system_pandoc, app_dir() / "pandoc");
  const std::string markdown =
      "# Отчёт\n\nA list:\n\n- first item\n- second item\n\n| Col A | Col B |\n|---|---|\n| cell1 | cell2 "
      "|\n\n"
      "```cpp\nint main() { return 0; }\n```\n";

  for (const std::string format : {"docx", "odt", "rtf"}) {
    SCOPED_TRACE(format);
    const std::string out = (out_dir() / ("doc." + format)).string();
    const auto result = export_pandoc(markdown, format, out, executable());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), out);
    const std::string bytes = read_file(out);
    // RTF is text, so its opening mark and one table cell are looked up in the bytes directly,
    // without reading it back through pandoc.
    if (format == "rtf") {
      EXPECT_TRUE(bytes.starts_with("{\\rtf")) << bytes.substr(0, 20);
      EXPECT_NE(bytes.find("cell2"), std::string::npos);
      continue;
    }
    // Word and OpenDocument files are zip containers, whose first bytes are the letters PK.
    EXPECT_TRUE(bytes.starts_with("PK")) << "not a zip archive";
    const std::string text = read_back_as_plain_text(format, out);
    for (const char* word : {"Отчёт", "second item", "cell2", "return 0;"}) {
      EXPECT_NE(text.find(word), std::string::npos) << word << " missing from\n" << text;
    }
  }
  EXPECT_TRUE(folder_entries(tmp_dir()).empty());
}

TEST_F(ExportPandocTest, FormatsThePageDoesNotOfferAreRefusedBeforePandocRuns) {
  install_recording_pandoc("touch \"$7\"\nexit 0\n");
  // Near misses matter here: the match is exact in case and spacing, and a format with an option
  // appended is refused as a whole.
  for (const std::string format : {"no-such-format", "html", "DOCX", "docx ", "odt --lua-filter=x.lua", ""}) {
    SCOPED_TRACE(format);
    const std::string out = (out_dir() / "doc.out").string();
    const auto result = export_pandoc("# x", format, out, executable());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              "Cannot export to \"" + format + "\": the formats offered are docx, odt and rtf");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(app_dir() / "args"));  // pandoc never ran
    EXPECT_TRUE(folder_entries(tmp_dir()).empty());
  }
}

// A listener on the loopback address that counts the connections it is offered.
class CountingListener {
 public:
  // The system picks a free port, so tests do not collide on a fixed one. The thread starts last,
  // after the listener and port are set, and accepts until the cancellable makes accept return
  // null.
  CountingListener() {
    listener_ = g_socket_listener_new();
    port_ = g_socket_listener_add_any_inet_port(listener_, nullptr, nullptr);
    thread_ = std::thread([this] {
      while (true) {
        GSocketConnection* connection = g_socket_listener_accept(listener_, nullptr, cancellable_, nullptr);
        if (connection == nullptr) return;
        ++accepted_;
        g_object_unref(connection);
      }
    });
  }
  // The order matters: cancelling wakes the blocked accept, and joining ends the thread's use of
  // both objects. Only then may they be closed and released.
  ~CountingListener() {
    g_cancellable_cancel(cancellable_);
    thread_.join();
    g_socket_listener_close(listener_);
    g_object_unref(listener_);
    g_object_unref(cancellable_);
  }
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] int accepted() const { return accepted_; }

 private:
  GSocketListener* listener_ = nullptr;
  GCancellable* cancellable_ = g_cancellable_new();
  int port_ = 0;
  // Atomic because the accepting thread raises it while the test's thread may read it.
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// The members of a zip container, by name, with their bytes.
std::map<std::string, std::string> zip_members(const std::string& path) {
  // Writes a member as name, zero byte, decimal length, zero byte, data. The length is needed
  // because the data may itself contain zero bytes. With -c, sys.argv[1] is the first argument
  // after the script.
  const char* script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "for n in z.namelist():\n"
      "    d = z.read(n)\n"
      "    sys.stdout.buffer.write(n.encode() + b'\\0' + str(len(d)).encode() + b'\\0' + d)\n";
  const gchar* argv[] = {"python3", "-c", script, path.c_str(), nullptr};
  gchar* out = nullptr;
  gsize length = 0;
  gint status = -1;
  GError* error = nullptr;
  std::map<std::string, std::string> members;
  GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
  GBytes* bytes = nullptr;
  // Starting and communicating can both fail. Either way the test is marked as failed and the
  // caller gets an empty map.
  if (process == nullptr || !g_subprocess_communicate(process, nullptr, nullptr, &bytes, nullptr, &error)) {
    ADD_FAILURE() << (error != nullptr ? error->message : "python3 did not run");
    g_clear_error(&error);
    if (process != nullptr) g_object_unref(process);
    return members;
  }
  status = g_subprocess_get_exit_status(process);
  EXPECT_EQ(status, 0) << "cannot read " << path;
  // Takes over the reference to bytes and hands back a plain buffer, so g_free(out) is the one
  // release needed.
  out = static_cast<gchar*>(g_bytes_unref_to_data(bytes, &length));
  std::string_view rest(out, length);
  while (!rest.empty()) {
    // For a member a.txt holding "hi", name_end is 5, size_end is 7 and size is 2. The data starts
    // at 8, and 10 bytes are removed, which leaves rest at the next name.
    const size_t name_end = rest.find('\0');
    const size_t size_end = rest.find('\0', name_end + 1);
    const std::string name(rest.substr(0, name_end));
    const size_t size = std::stoul(std::string(rest.substr(name_end + 1, size_end - name_end - 1)));
    members[name] = std::string(rest.substr(size_end + 1, size));
    rest.remove_prefix(size_end + 1 + size);
  }
  g_free(out);
  g_object_unref(process);
  return members;
}

// A 1x1 PNG picture.
std::string tiny_png() {
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92,
      0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // The length is passed explicitly, since the picture contains zero bytes that would end a C
  // string early.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Real conversions of a document whose pictures point at the web, at secrets
// and at a real picture: only the real picture is carried, nothing is fetched.
TEST_F(ExportPandocTest, RealPandocCarriesLocalPicturesAndNothingElse) {
  const fs::path system_pandoc = "/usr/bin/pandoc";
  if (access(system_pandoc.c_str(), X_OK) != 0) GTEST_SKIP() << "no pandoc on this machine";
  fs::create_symlink(system_pandoc, app_dir() / "pandoc");
  CountingListener web;
  const fs::path home = root_ / "home";
  const fs::path notes = home / "notes";
  fs::create_directories(notes / "img");
  write_file(home / ".bash_history", "export SECRET_TOKEN=hunter2-bash\n");
  write_file(notes / "img" / "dot.png", tiny_png());
  write_file(notes / "fake.png", "SECRET_TEXT_NOT_A_PICTURE\n");
  // Other bytes than dot.png's: pandoc stores equal pictures once.
  const std::string other_png = tiny_png() + "trailing bytes";
  write_file(notes / "wide picture.png", other_png);
  // The addresses lead to the listener above, so an attempt to fetch one would show up in its
  // count.
  const std::string web_address = "http://127.0.0.1:" + std::to_string(web.port());
  // Only dot.png and "wide picture.png" are real local pictures. The others are web addresses,
  // inline and by reference, and text files reached by a relative path, an absolute path or a
  // picture's name. The last line is code that merely looks like a picture.
  const std::string markdown =
      "# Pictures\n\n![web](" + web_address + "/a.png)\n\n![history](../.bash_history)\n\n" +
      "![fake](fake.png)\n\n![dot](img/dot.png)\n\n![spaced](wide%20picture.png)\n\n" + "![absolute](" +
      (home / ".bash_history").string() + ")\n\n![ref][r]\n\n[r]: " + web_address +
      "/b.png\n\n`![code](img/dot.png)`\n";

  for (const std::string format : {"docx", "odt", "rtf"}) {
    SCOPED_TRACE(format);
    const std::string out = (out_dir() / ("pictures." + format)).string();
    const auto result = export_pandoc(markdown, format, out, executable(), (notes / "doc.md").string());
    ASSERT_TRUE(result.ok()) << result.error();
    std::string everything;
    int pictures = 0;
    if (format == "rtf") {
      everything = read_file(out);
      // In RTF a PNG picture is introduced by the control word \pngblip, so counting the word
      // counts the pictures. Searching from at + 1 moves past the match just found.
      for (size_t at = everything.find("\\pngblip"); at != std::string::npos;
           at = everything.find("\\pngblip", at + 1)) {
        ++pictures;
      }
    } else {
      for (const auto& [name, bytes] : zip_members(out)) {
        everything += bytes;
        // Word keeps pictures under word/media/ and OpenDocument under Pictures/. Their bytes must
        // equal one of the two originals.
        if (name.starts_with("word/media/") || name.starts_with("Pictures/")) {
          ++pictures;
          EXPECT_TRUE(bytes == tiny_png() || bytes == other_png) << name;
        }
      }
    }
    EXPECT_EQ(pictures, 2) << "dot.png and the spaced one";
    for (const char* secret : {"hunter2-bash", "SECRET_TEXT_NOT_A_PICTURE"}) {
      EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(everything.find("code"), std::string::npos) << "code keeps its text";
  }
  // Checked after the three conversions, so the zero covers them together.
  EXPECT_EQ(web.accepted(), 0) << "nothing fetched";
  EXPECT_TRUE(folder_entries(tmp_dir()).empty());
}

// Without the document's path, relative pictures have no folder: none is read.
TEST_F(ExportPandocTest, RelativePicturesOfAnUntitledDocumentAreNotLookedFor) {
  const fs::path system_pandoc = "/usr/bin/pandoc";
  if (access(system_pandoc.c_str(), X_OK) != 0) GTEST_SKIP() << "no pandoc on this machine";
  fs::create_symlink(system_pandoc, app_dir() / "pandoc");
  write_file(root_ / "dot.png", tiny_png());
  const fs::path old_cwd = fs::current_path();
  fs::current_path(root_);
  const std::string out = (out_dir() / "untitled.docx").string();
  const auto relative = export_pandoc("![dot](dot.png)\n", "docx", out, executable());
  const auto absolute =
      export_pandoc("![dot](" + (root_ / "dot.png").string() + ")\n", "docx", out + ".2.docx", executable());
  // Goes back before the assertions, which may leave the test early, and before TearDown deletes
  // root_.
  fs::current_path(old_cwd);
  ASSERT_TRUE(relative.ok()) << relative.error();
  ASSERT_TRUE(absolute.ok()) << absolute.error();
  const auto media = [](const std::map<std::string, std::string>& members) {
    return std::count_if(members.begin(), members.end(),
                         [](const auto& m) { return m.first.starts_with("word/media/"); });
  };
  EXPECT_EQ(media(zip_members(out)), 0);
  EXPECT_EQ(media(zip_members(out + ".2.docx")), 1);
}

}  // namespace
}  // namespace quiltpad
