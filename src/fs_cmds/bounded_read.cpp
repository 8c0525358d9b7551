#include "fs_cmds/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/unique_fd.h"

namespace quiltpad {
namespace {

bool is_small_regular(const struct stat& st, size_t limit) {
  return S_ISREG(st.st_mode) && st.st_size >= 0 && static_cast<size_t>(st.st_size) <= limit;
}

}  // namespace

bool read_small_file(int dir_fd, const char* name, EntryKind kind, size_t limit, std::string& out) {
  if (kind == EntryKind::symlink) {
    // Look at the target before opening it: opening a device can have effects.
    struct stat target {};
    if (fstatat(dir_fd, name, &target, 0) != 0 || !is_small_regular(target, limit)) return false;
  } else if (kind != EntryKind::regular) {
    return false;
  }
  // O_NONBLOCK: should the entry have been replaced by a pipe meanwhile, the open
  // returns at once and the check below turns it down.
  const UniqueFd fd(openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return false;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !is_small_regular(st, limit)) return false;

  // Read the size the file gave, with a byte of room to notice that it has grown;
  // a grown file, and one that tells no size (as some system files do), is read
  // to its end, never past the limit.
  const auto expected = static_cast<size_t>(st.st_size);
  size_t size = 0;
  out.resize(expected + 1);
  while (expected == 0 || size != expected) {
    if (size == out.size()) {
      if (size > limit) return false;
      out.resize(std::min(out.size() * 2, limit + 1));
    }
    const ssize_t n = read(fd.get(), out.data() + size, out.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  if (size > limit) return false;
  out.resize(size);
  return true;
}

}  // namespace quiltpad
