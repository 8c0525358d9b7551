/*
 * Checks that pictures are recognised by their content and that read_picture returns the bytes
 * with their MIME type, or an error naming the path. The first test hands byte strings straight to
 * picture_type; the others put files, links and special files on disk to cover the checks on file
 * kind and size as well. The file name plays no part in the result.
 */
#include "fs_cmds/picture_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/scratch.h"

namespace quiltpad {
namespace {

using test::ScratchDir;
using test::write_file;

// The length 16 is given because the literal contains zero bytes, at which a plain C string would
// end.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + std::string(40, '\1');

TEST(PictureType, KnowsEachFormatByItsFirstBytes) {
  struct Case {
    const char* label;
    std::string head;
    const char* mime;  // nullptr: not a picture
  };
  // The box size and "ftyp" are separate literals because "f" is a hex digit and would be read as
  // part of the escape before it. In the case of the brand past its box, the size 0x10 ends the
  // box at byte 16, exactly where "avif" begins, so that brand must not count.
  const std::vector<Case> cases = {
      {"png", kPng, "image/png"},
      {"jpeg", "\xFF\xD8\xFF\xE0rest", "image/jpeg"},
      {"gif87", "GIF87a....", "image/gif"},
      {"gif89", "GIF89a....", "image/gif"},
      {"webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"riff that is a sound", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), nullptr},
      {"avif major brand",
       std::string("\0\0\0\x1c"
                   "ftypavif\0\0\0\0mif1miaf",
                   28),
       "image/avif"},
      {"avif compatible brand",
       std::string("\0\0\0\x1c"
                   "ftypmif1\0\0\0\0miafavif",
                   28),
       "image/avif"},
      {"mp4 is not a picture",
       std::string("\0\0\0\x1c"
                   "ftypisom\0\0\0\0isomavc1",
                   28),
       nullptr},
      {"brand past its box is not read",
       std::string("\0\0\0\x10"
                   "ftypmif1\0\0\0\0avif",
                   20),
       nullptr},
      {"bmp", "BM" + std::string(20, '\0'), "image/bmp"},
      {"two letters BM alone", "BM", nullptr},
      {"svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml"},
      {"svg after declaration, bom and space", "\xEF\xBB\xBF \n<?xml version='1.0'?>\n<svg/>",
       "image/svg+xml"},
      {"html without svg", "<!doctype html><p>hi</p>", nullptr},
      {"svg word in plain text", "see <svg> elements", nullptr},
      {"svg root too far in", "<" + std::string(5000, ' ') + "<svg/>", nullptr},
      {"plain text", "root:x:0:0:root:/root:/bin/bash\n", nullptr},
      {"empty", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const char* mime = picture_type(c.head);
    if (c.mime == nullptr) {
      // The message is evaluated only when the check fails, and mime is then not null.
      EXPECT_EQ(mime, nullptr) << mime;
    } else {
      ASSERT_NE(mime, nullptr);
      EXPECT_STREQ(mime, c.mime);
    }
  }
}

TEST(ReadPicture, ReadsPicturesWhateverTheirName) {
  ScratchDir dir;
  write_file(dir / "logo без имени.txt", kPng);
  ASSERT_EQ(symlink((dir / "logo без имени.txt").c_str(), (dir / "link.png").c_str()), 0);
  // Neither the misleading .txt nor the link changes the result: the link is followed to the same
  // bytes.
  for (const char* name : {"logo без имени.txt", "link.png"}) {
    SCOPED_TRACE(name);
    const auto picture = read_picture(dir / name);
    ASSERT_TRUE(picture.ok()) << picture.error();
    EXPECT_EQ(picture.value().bytes, kPng);
    EXPECT_STREQ(picture.value().mime, "image/png");
  }
}

TEST(ReadPicture, RefusesAnythingButPictureFiles) {
  ScratchDir dir;
  write_file(dir / "notes.png", "# not a picture\n");
  // 56 + 1000 = 1056 bytes that begin as a good PNG, so with the limit of 512 below only the size
  // can be the reason to refuse it.
  write_file(dir / "big.png", kPng + std::string(1000, '\0'));
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);  // opening it for reading would wait
  ASSERT_EQ(mkdir((dir / "folder.png").c_str(), 0755), 0);
  ASSERT_EQ(symlink("/nowhere", (dir / "dangling.png").c_str()), 0);
  struct Case {
    std::string path;
    const char* reason;
    size_t limit = kPictureLimit;
  };
  // /dev/zero never ends, so it has to be refused for its kind and not after reading. Only big.png
  // sets its own limit; the others use the default.
  const std::vector<Case> cases = {
      {dir / "notes.png", "not a picture"},     {"/etc/passwd", "not a picture"},
      {dir / "pipe.png", "not a regular file"}, {dir / "folder.png", "not a regular file"},
      {"/dev/zero", "not a regular file"},      {dir / "dangling.png", "(os error 2)"},
      {dir / "missing.png", "(os error 2)"},    {dir / "big.png", "too large", 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto picture = read_picture(c.path, c.limit);
    ASSERT_FALSE(picture.ok());
    // Searching backwards from position 0 can match only at the start, so this tests a prefix; the
    // reason may stand anywhere in the text.
    EXPECT_EQ(picture.error().rfind("Cannot show " + c.path + ": ", 0), 0u) << picture.error();
    EXPECT_NE(picture.error().find(c.reason), std::string::npos) << picture.error();
  }
}

}  // namespace
}  // namespace quiltpad
