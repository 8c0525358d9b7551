// The temporary Markdown file of an export cannot be redirected through a link
// planted at its name. Names are picked at random, so a test that plants links
// beforehand rarely meets the one the program picks; here the planting happens
// at the moment the program opens the name, which is the worst case: someone
// who guessed the name exactly.
//
// This test program provides its own open64, which the C library's callers in
// shared libraries (GLib among them) reach before the real one: while armed it
// plants a symbolic link at each temporary name about to be opened, then lets
// the real open64 run.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "common/scratch.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "export/export_pandoc.h"

namespace fs = std::filesystem;

namespace {

using OpenFn = int (*)(const char*, int, ...);

struct Planter {
  std::atomic<bool> armed{false};
  std::mutex mutex;
  std::string target;             // where the planted links point
  int plants_left = 0;            // links still to plant; the opens after that go through untouched
  std::vector<std::string> seen;  // temporary names the program opened, in order
  std::vector<int> flags;         // the flags of those opens
};

Planter& planter() {
  static Planter instance;
  return instance;
}

bool is_export_temp(const char* path) {
  const std::string_view p(path != nullptr ? path : "");
  const size_t slash = p.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  return name.starts_with("quiltpad-export");
}

}  // namespace

extern "C" int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static const auto real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open64"));
  Planter& p = planter();
  if (p.armed.load() && is_export_temp(path)) {
    const std::lock_guard lock(p.mutex);
    p.seen.emplace_back(path);
    p.flags.push_back(flags);
    if (p.plants_left > 0) {
      --p.plants_left;
      if (symlink(p.target.c_str(), path) != 0) p.seen.back() += " (planting failed)";
    }
  }
  return real(path, flags, mode);
}

namespace quiltpad {
namespace {

using test::read_file;
using test::write_file;

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A fake installation (app/quiltpad with a stand-in pandoc that copies its
// input to its output), a private TMPDIR and the files the links point at.
class PlantedLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quiltpad-links-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "app");
    fs::create_directories(tmp_dir());
    const fs::path pandoc = root_ / "app" / "pandoc";
    write_file(pandoc, "#!/bin/sh\ncp \"$8\" \"$7\"\n");
    fs::permissions(pandoc, fs::perms::owner_all);
    const char* old = std::getenv("TMPDIR");
    had_tmpdir_ = old != nullptr;
    if (had_tmpdir_) old_tmpdir_ = old;
    setenv("TMPDIR", tmp_dir().c_str(), 1);
  }

  void TearDown() override {
    Planter& p = planter();
    p.armed = false;
    p.seen.clear();
    p.flags.clear();
    p.plants_left = 0;
    if (had_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Runs one export with links planted at the first `plants` names the program opens.
  Result<std::string> export_with_plants(const fs::path& target, int plants, const std::string& markdown) {
    Planter& p = planter();
    p.target = target.string();
    p.plants_left = plants;
    p.armed = true;
    auto result = export_pandoc(markdown, "docx", out_path().string(), (root_ / "app" / "quiltpad").string());
    p.armed = false;
    return result;
  }

  fs::path tmp_dir() const { return root_ / "tmp"; }
  fs::path out_path() const { return root_ / "out.docx"; }

  fs::path root_;
  bool had_tmpdir_ = false;
  std::string old_tmpdir_;
};

TEST_F(PlantedLinkTest, ALinkAtTheChosenNameIsNeverFollowedAndAnotherNameIsUsed) {
  const fs::path victim = root_ / "victim.txt";
  write_file(victim, "precious");
  const auto result = export_with_plants(victim, 3, "# the document");

  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_EQ(read_file(out_path()), "# the document");
  Planter& p = planter();
  ASSERT_EQ(p.seen.size(), 4u) << "the program's own open of its temporary file was not seen";
  for (const int flags : p.flags) {
    EXPECT_EQ(flags & (O_CREAT | O_EXCL), O_CREAT | O_EXCL);
  }
  // The three links are left as they were; the file actually used is gone.
  std::vector<std::string> planted;
  for (size_t i = 0; i < 3; ++i) {
    const fs::path link = p.seen[i];
    EXPECT_EQ(fs::read_symlink(link), victim);
    planted.push_back(link.filename().string());
  }
  std::sort(planted.begin(), planted.end());
  EXPECT_EQ(folder_entries(tmp_dir()), planted);
  EXPECT_FALSE(fs::exists(fs::symlink_status(p.seen[3])));
}

TEST_F(PlantedLinkTest, ADanglingLinkCreatesNothingWhereItPoints) {
  // With O_CREAT alone, opening a dangling link would create its target.
  const fs::path target = root_ / "created-through-the-link";
  const auto result = export_with_plants(target, 1, "text");

  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  EXPECT_EQ(read_file(out_path()), "text");
}

TEST_F(PlantedLinkTest, LinksAtEveryNameTriedFailTheExportAndWriteNothing) {
  const fs::path victim = root_ / "victim.txt";
  write_file(victim, "precious");
  const auto result = export_with_plants(victim, 1000, "never written");

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Temp file error: File exists (os error 17)");
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_FALSE(fs::exists(out_path()));  // pandoc never ran
  for (const auto& name : folder_entries(tmp_dir())) {
    EXPECT_TRUE(fs::is_symlink(tmp_dir() / name)) << name;
  }
}

}  // namespace
}  // namespace quiltpad
