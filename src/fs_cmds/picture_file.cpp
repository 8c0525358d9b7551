#include "fs_cmds/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/sys_error.h"
#include "common/unique_fd.h"

namespace quiltpad {
namespace {

// How far into a text file the root element of an SVG picture is looked for.
constexpr size_t kSvgWindow = 4096;

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// An ISO media file ("ftyp" box) whose major or compatible brands name AVIF.
bool is_avif(std::string_view head) {
  if (head.size() < 16 || head.substr(4, 4) != "ftyp") return false;
  const auto box = (static_cast<size_t>(static_cast<unsigned char>(head[0])) << 24) |
                   (static_cast<size_t>(static_cast<unsigned char>(head[1])) << 16) |
                   (static_cast<size_t>(static_cast<unsigned char>(head[2])) << 8) |
                   static_cast<size_t>(static_cast<unsigned char>(head[3]));
  const size_t end = box < head.size() ? box : head.size();
  for (size_t at = 8; at + 4 <= end; at += 4) {
    if (at == 12) continue;  // the minor version, not a brand
    const std::string_view brand = head.substr(at, 4);
    if (brand == "avif" || brand == "avis") return true;
  }
  return false;
}

// XML text (after a byte-order mark and white space) whose first kilobytes hold an
// <svg element.
bool is_svg(std::string_view head) {
  if (starts_with(head, "\xEF\xBB\xBF")) head.remove_prefix(3);
  const size_t first = head.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || head[first] != '<') return false;
  return head.substr(0, kSvgWindow).find("<svg") != std::string_view::npos;
}

Error refused(const std::string& path, const std::string& reason) {
  return Error{"Cannot show " + path + ": " + reason};
}

Error refused_errno(const std::string& path, int errnum) {
  return system_error("Cannot show " + path + ": ", errnum);
}

}  // namespace

const char* picture_type(std::string_view head) {
  if (starts_with(head, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts_with(head, "\xFF\xD8\xFF")) return "image/jpeg";
  if (starts_with(head, "GIF87a") || starts_with(head, "GIF89a")) return "image/gif";
  if (head.size() >= 12 && starts_with(head, "RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
  if (is_avif(head)) return "image/avif";
  if (head.size() >= 14 && starts_with(head, "BM")) return "image/bmp";
  if (is_svg(head)) return "image/svg+xml";
  return nullptr;
}

Result<Picture> read_picture(const std::string& path, size_t limit) {
  // Look before opening: opening a device or a pipe can have effects or wait.
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return refused_errno(path, errno);
  if (!S_ISREG(target.st_mode)) return refused(path, "not a regular file");
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return refused_errno(path, errno);
  // The file may have been swapped for something else between the two looks.
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return refused_errno(path, errno);
  if (!S_ISREG(st.st_mode)) return refused(path, "not a regular file");
  if (st.st_size < 0 || static_cast<size_t>(st.st_size) > limit) return refused(path, "too large");

  Picture picture;
  std::string& bytes = picture.bytes;
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t size = 0;
  bool checked = false;
  for (;;) {
    if (size == bytes.size()) {
      if (size > limit) return refused(path, "too large");
      bytes.resize(std::min(bytes.size() * 2, limit + 1));
    }
    const ssize_t n = read(fd.get(), bytes.data() + size, bytes.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return refused_errno(path, errno);
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
    // Nothing past the first bytes of a file that is not a picture is kept.
    if (!checked && (size >= kSvgWindow || size == static_cast<size_t>(st.st_size))) {
      checked = true;
      if (picture_type(std::string_view(bytes.data(), size)) == nullptr)
        return refused(path, "not a picture");
    }
  }
  bytes.resize(size);
  picture.mime = picture_type(bytes);
  if (picture.mime == nullptr) return refused(path, "not a picture");
  return picture;
}

}  // namespace quiltpad
