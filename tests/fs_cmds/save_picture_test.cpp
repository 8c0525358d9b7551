/*
 * Checks how pictures are stored beside a note, from raw bytes or from base64 text. Both ways put
 * the bytes in an assets folder under the given one and return a path relative to it. The file
 * name comes from a hash of the content, so a repeated save finds the file made before. The tests
 * work on real files in a scratch folder and compare whole error texts, with the system's message
 * and number. Failures are provoked with a plain file in the folder's place, a missing parent,
 * permission bits and a tiny tmpfs.
 */
#include "fs_cmds/save_picture.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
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

// The explicit length of 16 keeps the three NUL bytes: eight bytes of PNG signature, four of chunk
// length and four of IHDR. Without it the string would end at the first NUL.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + "pixels";
const std::string kGif = "GIF89a" + std::string(10, '\2');

std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  // g_base64_encode returns newly allocated memory, so the text is copied before g_free releases
  // it.
  std::string out(text);
  g_free(text);
  return out;
}

TEST(SavePicture, NamesAreTheContentHashAndTheType) {
  // The page names pictures of an untitled note the same way before they are written.
  EXPECT_EQ(picture_file_name("abc", "image/png", 0), "ba7816bf8f01cfea.png");
  // The stem is the first 16 hex digits of the SHA-256 of "abc". The number 2 goes between stem
  // and extension, while 0 adds nothing.
  EXPECT_EQ(picture_file_name("abc", "image/jpeg", 2), "ba7816bf8f01cfea-2.jpg");
  EXPECT_EQ(picture_file_name("abc", "image/svg+xml", 0), "ba7816bf8f01cfea.svg");
}

TEST(SavePicture, WritesTheFileBesideTheNoteUnderItsContentName) {
  ScratchDir dir;
  const auto saved = save_picture_base64(dir.path(), base64(kPng));
  ASSERT_TRUE(saved.ok()) << saved.error();
  const std::string name = picture_file_name(kPng, "image/png", 0);
  EXPECT_EQ(saved.value(), "assets/" + name);
  EXPECT_EQ(name.size(), std::string("0123456789abcdef.png").size());
  EXPECT_EQ(read_file(dir / saved.value()), kPng);
  // No temporary file stays behind; the same bytes again are the same file.
  EXPECT_EQ(entries(dir / "assets"), std::vector<std::string>{name});
  EXPECT_EQ(save_picture(dir.path(), kPng).value(), saved.value());
  EXPECT_EQ(entries(dir / "assets"), std::vector<std::string>{name});

  // No type is passed in, so the .gif extension has to come from the bytes themselves.
  const auto gif = save_picture(dir.path(), kGif);
  ASSERT_TRUE(gif.ok());
  EXPECT_EQ(gif.value(), "assets/" + picture_file_name(kGif, "image/gif", 0));
  EXPECT_EQ(gif.value().substr(gif.value().size() - 4), ".gif");
}

TEST(SavePicture, NeverOverwritesAnotherFile) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "assets").c_str(), 0755), 0);
  // Occupies the name with number 0 with different bytes. The same bytes there would be reused, so
  // only a comparison of contents sends the save on to number 1.
  const std::string taken = dir / ("assets/" + picture_file_name(kPng, "image/png", 0));
  write_file(taken, "someone else's file");
  const auto saved = save_picture(dir.path(), kPng);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), "assets/" + picture_file_name(kPng, "image/png", 1));
  EXPECT_EQ(read_file(taken), "someone else's file");
  EXPECT_EQ(read_file(dir / saved.value()), kPng);
  // Asked again, the picture is found under the name it got.
  EXPECT_EQ(save_picture(dir.path(), kPng).value(), saved.value());
}

TEST(SavePicture, RefusesWithAClearMessageAndWritesNothing) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "has-file").c_str(), 0755), 0);
  write_file(dir / "has-file/assets", "a file named like the folder");
  struct Case {
    std::string dir;
    std::string bytes_base64;
    std::string message;
  };
  // The first text is valid base64 that decodes to no known picture, the second has characters
  // outside the base64 alphabet; both get the same message. The last two fail at the assets
  // folder: a file holds its name, or its parent is missing, which the save does not create.
  const std::vector<Case> cases = {
      {dir.path(), base64("# just text\n"), "Not a picture"},
      {dir.path(), "not base64!", "Not a picture"},
      {dir / "has-file", base64(kPng),
       "Cannot save picture in " + (dir / "has-file/assets") + ": Not a directory (os error 20)"},
      {dir / "missing", base64(kPng),
       "Cannot save picture in " + (dir / "missing/assets") + ": No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir + " " + c.bytes_base64);
    const auto saved = save_picture_base64(c.dir, c.bytes_base64);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), c.message);
  }
  EXPECT_EQ(read_file(dir / "has-file/assets"), "a file named like the folder");
  // The two refused contents were aimed at this folder, so a refusal must not leave even an empty
  // assets folder behind.
  EXPECT_FALSE(test::exists(dir / "assets"));
}

TEST(SavePicture, AFolderThatCannotBeWrittenIsReported) {
  ScratchDir dir;
  // Opens the scratch folder to the unprivileged user, so that the denials come from the 0555
  // folders below and not from the way to them.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(mkdir((dir / "locked").c_str(), 0555), 0);
  // Here assets already exists but takes no new file, whereas under "locked" the assets folder
  // itself cannot be made. Both report the assets path.
  ASSERT_EQ(mkdir((dir / "locked-assets").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "locked-assets/assets").c_str(), 0555), 0);
  // Root is not held back by permission bits, so the saves run unprivileged, and the checks are
  // folded into a status of 0 or 1 that is compared outside.
  const int status = test::run_unprivileged([&] {
    const auto no_folder = save_picture(dir / "locked", kPng);
    const auto no_file = save_picture(dir / "locked-assets", kPng);
    const std::string denied = ": Permission denied (os error 13)";
    return !no_folder.ok() &&
                   no_folder.error() == "Cannot save picture in " + (dir / "locked/assets") + denied &&
                   !no_file.ok() &&
                   no_file.error() == "Cannot save picture in " + (dir / "locked-assets/assets") + denied
               ? 0
               : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(entries(dir / "locked-assets/assets").empty());
}

}  // namespace
}  // namespace quiltpad

namespace quiltpad {
namespace {

// A small memory-backed file system stands for a full disk (mounting needs root).
TEST(SavePicture, AFullDiskIsReportedAndLeavesNoPartFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  ScratchDir dir;
  const std::string disk = dir / "disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "no tmpfs mount here";
  // 64 KiB and the PNG head cannot fit into the 16 KiB disk, so the failure comes while the data
  // is written, after assets was created.
  const std::string big = kPng + std::string(64 * 1024, '\7');
  const auto saved = save_picture(disk, big);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(),
            "Cannot save picture in " + disk + "/assets: No space left on device (os error 28)");
  EXPECT_TRUE(entries(disk + "/assets").empty());
  // A picture that fits is written as usual afterwards.
  EXPECT_TRUE(save_picture(disk, kPng).ok());
  ASSERT_EQ(umount(disk.c_str()), 0);
}

}  // namespace
}  // namespace quiltpad
