/*
 * Stores picture bytes in a folder under a name derived from their hash, so saving the same bytes
 * again finds the earlier file. A save checks type and size, makes the folder, then tries
 * candidate names in turn. The bytes go once into a temporary file there, which is hard-linked to
 * the first free name, so the final name appears only with complete content. The base64 entry
 * point decodes and then takes the same path.
 */
#include "fs_cmds/save_picture.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/sys_error.h"
#include "common/unique_fd.h"
#include "fs_cmds/picture_file.h"

namespace quiltpad {
namespace {

// Names tried before giving up on a folder full of clashes.
constexpr int kMaxClashes = 100;

// A type matched by none of the tests is named svg, so a new picture type needs its own line here.
const char* extension_of(const char* mime) {
  const std::string_view type(mime);
  if (type == "image/png") return "png";
  if (type == "image/jpeg") return "jpg";
  if (type == "image/gif") return "gif";
  if (type == "image/webp") return "webp";
  if (type == "image/avif") return "avif";
  if (type == "image/bmp") return "bmp";
  return "svg";
}

Error failure(const std::string& folder, int errnum) {
  return system_error("Cannot save picture in " + folder + ": ", errnum);
}

// True when the file at `path` holds exactly `bytes`.
bool holds(const std::string& path, std::string_view bytes) {
  // A file that cannot be read as a picture counts as different, which sends the caller on to the
  // next name.
  const auto picture = read_picture(path, bytes.size());
  return picture.ok() && picture.value().bytes == bytes;
}

int write_all(int fd, std::string_view bytes) {
  // write() may take fewer bytes than asked, so the loop resumes after those already written.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  // Flushed before the caller links the final name to this file.
  return fsync(fd) == 0 ? 0 : errno;
}

// Writes the bytes to a fresh temporary file in `folder`; its path, or the errno.
Result<std::string> write_temporary(const std::string& folder, std::string_view bytes, int& err) {
  // Placed in the target folder because link() cannot cross file systems; the X's are replaced in
  // place.
  std::string path = folder + "/.quiltpad-picture-XXXXXX";
  UniqueFd fd(g_mkstemp_full(path.data(), O_RDWR | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    err = errno;
    return Error{""};
  }
  err = write_all(fd.get(), bytes);
  // A close failure is reported only when no earlier error is held, so the first cause survives.
  if (const int closed = fd.close_checked(); closed != 0 && err == 0) err = closed;
  if (err != 0) {
    unlink(path.c_str());
    return Error{""};
  }
  return path;
}

}  // namespace

std::string picture_file_name(std::string_view bytes, const char* mime, int clash) {
  g_autofree gchar* hash = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string name(hash, 16);
  // With clash 0 the name is the bare hash, as in "<hash>.png"; clash 2 gives "<hash>-2.png".
  if (clash > 0) name += "-" + std::to_string(clash);
  return name + "." + extension_of(mime);
}

Result<std::string> save_picture(const std::string& dir, std::string_view bytes) {
  const char* mime = picture_type(bytes);
  if (mime == nullptr || bytes.size() > kPictureLimit) return Error{"Not a picture"};
  const std::string folder = dir + "/" + kPictureFolder;
  // c_str() would end the path at an embedded NUL and name a different folder.
  if (dir.find('\0') != std::string::npos) return failure(folder, EINVAL);
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return failure(folder, errno);
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return failure(folder, errno);
  if (!S_ISDIR(st.st_mode)) return failure(folder, ENOTDIR);

  int err = 0;
  std::string temporary;
  const auto done = [&](const std::string& name) -> Result<std::string> {
    // After a successful link the file lives on under its final name; only the temporary name
    // goes.
    if (!temporary.empty()) unlink(temporary.c_str());
    return std::string(kPictureFolder) + "/" + name;
  };
  for (int clash = 0; clash < kMaxClashes; ++clash) {
    const std::string name = picture_file_name(bytes, mime, clash);
    std::string target = folder;
    target += '/';
    target += name;
    struct stat existing {};
    // lstat() also sees a dangling symbolic link, so such a name counts as taken.
    if (lstat(target.c_str(), &existing) == 0) {
      if (holds(target, bytes)) return done(name);  // kept already
      continue;                                     // another file's name
    }
    if (temporary.empty()) {
      auto written = write_temporary(folder, bytes, err);
      if (!written.ok()) return failure(folder, err);
      temporary = written.value();
    }
    // link() never replaces a file that appeared meanwhile.
    if (link(temporary.c_str(), target.c_str()) == 0) return done(name);
    if (errno != EEXIST) {
      // Kept before unlink(), which may change errno.
      err = errno;
      unlink(temporary.c_str());
      return failure(folder, err);
    }
    // The name was taken between lstat() and link(); if the same bytes are there, that file
    // serves.
    if (holds(target, bytes)) return done(name);
  }
  if (!temporary.empty()) unlink(temporary.c_str());
  return failure(folder, EEXIST);
}

Result<std::string> save_picture_base64(const std::string& dir, const std::string& base64) {
  // Checked first because g_base64_decode skips characters outside the alphabet instead of
  // failing.
  const bool valid =
      base64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
          std::string::npos &&
      base64.size() % 4 == 0;
  if (!valid) return Error{"Not a picture"};
  gsize size = 0;
  g_autofree guchar* decoded = g_base64_decode(base64.c_str(), &size);
  const std::string bytes(reinterpret_cast<const char*>(decoded), size);
  return save_picture(dir, bytes);
}

}  // namespace quiltpad
