// The stored session on real files: written whole and private, read back as
// written, and whatever no longer fits (a vanished document or folder, a
// damaged file) reads as nothing rather than as a wrong place.
#include "last_session/last_session.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/scratch.h"

namespace quiltpad {
namespace {

using Json = nlohmann::ordered_json;
using test::ScratchDir;
using test::write_file;

// The mask drops the file type and keeps the permission bits, so that the result compares directly
// with a value such as 0600.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A note in a folder of its own under `dir`.
std::string note(const ScratchDir& dir) {
  g_mkdir_with_parents((dir / "notes").c_str(), 0755);
  write_file(dir / "notes/a.md", "# A\n");
  return dir / "notes/a.md";
}

// Gives the numbers different values, so that a swapped or rounded field shows: place(p, 40) has
// 40, 41, 3 and -12.5.
Place place(const std::string& path, std::int64_t at = 0) { return Place{path, at, at + 1, 3, -12.5}; }

TEST(LastSession, WrittenPrivatelyAndReadBackAsWritten) {
  ScratchDir dir;
  note(dir);
  const std::string file = dir / "state/quiltpad/session.json";
  // The test makes no /elsewhere.md, yet that place must come back: places are not checked against
  // the disk, unlike the document and folder.
  const LastSession session{
      dir / "notes/a.md", dir / "notes", {place(dir / "notes/a.md", 40), place("/elsewhere.md")}};

  // With an empty umask nothing is masked off, so the modes checked below must come from the write
  // itself. The umask belongs to the whole process and is put back afterwards.
  const mode_t old_umask = umask(0);
  ASSERT_TRUE(write_session(file, session).ok());
  umask(old_umask);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(dir / "state/quiltpad"), 0700u);

  const LastSession back = read_session(file);
  EXPECT_EQ(back.document, session.document);
  EXPECT_EQ(back.folder, session.folder);
  EXPECT_EQ(Json(back.places), Json(session.places));
  // The page reads the same keys it sent.
  EXPECT_EQ(Json(back).dump(), Json(session).dump());

  // Written again with less: nothing of the earlier session stays.
  ASSERT_TRUE(write_session(file, LastSession{}).ok());
  // Absent values are written out as null, not left out, so the page finds the same three keys.
  EXPECT_EQ(Json(read_session(file)).dump(), R"({"document":null,"folder":null,"places":[]})");
}

TEST(LastSession, WhatIsGoneOrOfTheWrongKindIsDropped) {
  ScratchDir dir;
  note(dir);
  const std::string file = dir / "session.json";
  struct Case {
    const char* label;
    std::string document;
    std::string folder;
    bool document_kept;
    bool folder_kept;
  };
  const Case cases[] = {
      {"both there", dir / "notes/a.md", dir / "notes", true, true},
      {"document deleted", dir / "notes/b.md", dir / "notes", false, true},
      {"folder deleted", dir / "notes/a.md", dir / "gone", true, false},
      {"document is a folder, folder is a file", dir / "notes", dir / "notes/a.md", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Writing accepts paths that do not exist or are of the wrong kind; they are dropped on
    // reading, each independently of the other.
    ASSERT_TRUE(write_session(file, LastSession{c.document, c.folder, {place(c.document)}}).ok());
    const LastSession back = read_session(file);
    EXPECT_EQ(back.document.has_value(), c.document_kept);
    EXPECT_EQ(back.folder.has_value(), c.folder_kept);
    // Places are kept either way: they are only looked up by the path opened.
    EXPECT_EQ(back.places.size(), 1u);
  }
}

TEST(LastSession, AFileThatIsNotASessionReadsAsNone) {
  ScratchDir dir;
  const std::string file = dir / "session.json";
  EXPECT_EQ(Json(read_session(file)).dump(), Json(LastSession{}).dump()) << "no file";
  for (const char* text :
       {"", "{", "[]", "null", R"({"document": 7})", R"({"places": [{"path": "/a.md"}]})", "\xff\xfe{}"}) {
    SCOPED_TRACE(text);
    // Some of these texts are well-formed JSON with one unfit value, such as a numeric document.
    // Even then the result is a default session, as for a file that is not there.
    write_file(file, text);
    EXPECT_EQ(Json(read_session(file)).dump(), Json(LastSession{}).dump());
  }
}

TEST(LastSession, TheSessionThePageSendsIsCheckedWhole) {
  struct Case {
    const char* label;
    const char* json;
    bool ok;
  };
  // A missing key counts like a null, but one value of the wrong type or one unfit place fails the
  // whole input. The large position is 2^53 + 1, the first positive whole number that a double
  // cannot hold exactly.
  const Case cases[] = {
      {"all of it",
       R"({"document":"/a.md","folder":"/n","places":[{"path":"/a.md","anchor":1,"head":9,"block":0,"offset":-4.5}]})",
       true},
      {"nothing but nulls", R"({"document":null,"folder":null,"places":[]})", true},
      {"keys missing", R"({})", true},
      {"not an object", R"(["/a.md"])", false},
      {"document a number", R"({"document":1})", false},
      {"folder an object", R"({"folder":{}})", false},
      {"places an object", R"({"places":{}})", false},
      {"place without path", R"({"places":[{"anchor":1,"head":1,"block":0,"offset":0}]})", false},
      {"place with empty path", R"({"places":[{"path":"","anchor":1,"head":1,"block":0,"offset":0}]})",
       false},
      {"negative position", R"({"places":[{"path":"/a","anchor":-1,"head":1,"block":0,"offset":0}]})", false},
      {"fractional position", R"({"places":[{"path":"/a","anchor":1.5,"head":1,"block":0,"offset":0}]})",
       false},
      {"position beyond counting",
       R"({"places":[{"path":"/a","anchor":9007199254740993,"head":1,"block":0,"offset":0}]})", false},
      {"offset as text", R"({"places":[{"path":"/a","anchor":1,"head":1,"block":0,"offset":"3"}]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto result = session_from_json(Json::parse(c.json));
    EXPECT_EQ(result.ok(), c.ok);
    if (!result.ok()) {
      // rfind starting at position 0 can only match at the start, which makes this a prefix test.
      EXPECT_EQ(result.error().rfind("Invalid session: ", 0), 0u) << result.error();
    }
  }
}

TEST(LastSession, KeepsTheFirstPlaceOfAPathAndNoMoreThanTheLimit) {
  // The second /dup.md is dropped and takes no slot. That leaves /dup.md at index 0 and /nK.md at
  // index K + 1, so the last index, kMaxPlaces - 1, holds K = kMaxPlaces - 2. The 31 distinct
  // paths must exceed or equal the limit for the size check to hold.
  Json places = Json::array();
  places.push_back(Place{"/dup.md", 5, 5, 0, 0});
  places.push_back(Place{"/dup.md", 9, 9, 0, 0});
  for (int i = 0; i < 30; ++i) places.push_back(place("/n" + std::to_string(i) + ".md"));
  const auto result = session_from_json(Json{{"places", places}});
  ASSERT_TRUE(result.ok()) << result.error();
  const auto& kept = result.value().places;
  ASSERT_EQ(kept.size(), kMaxPlaces);
  EXPECT_EQ(kept[0].path, "/dup.md");
  EXPECT_EQ(kept[0].anchor, 5);
  EXPECT_EQ(kept[1].path, "/n0.md");
  EXPECT_EQ(kept.back().path, "/n" + std::to_string(kMaxPlaces - 2) + ".md");
}

TEST(LastSession, KeptInTheStateFolder) {
  const char* saved_state = std::getenv("XDG_STATE_HOME");
  // Copied before the first setenv, which may invalidate the text getenv points to. Afterwards the
  // pointer serves only to tell an unset variable from an empty one.
  const std::string keep = saved_state != nullptr ? saved_state : "";
  setenv("XDG_STATE_HOME", "/srv/state", 1);
  EXPECT_EQ(session_file(), "/srv/state/quiltpad/session.json");
  setenv("XDG_STATE_HOME", "relative/state", 1);  // ignored, as if unset
  // Keeps HOME as it is but makes sure that it is set, since the next line builds a std::string
  // from getenv and must not get null.
  setenv("HOME", getenv("HOME") != nullptr ? getenv("HOME") : "/root", 1);
  EXPECT_EQ(session_file(), std::string(getenv("HOME")) + "/.local/state/quiltpad/session.json");
  if (saved_state != nullptr) {
    setenv("XDG_STATE_HOME", keep.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
}

}  // namespace
}  // namespace quiltpad
