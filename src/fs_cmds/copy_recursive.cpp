/*
 * Copies a file or folder tree, handing errno values up as results. A folder is created first and
 * then filled, with subfolders going back through copy_recursive and other entries to copy_file;
 * the first error ends the walk.
 */
#include "fs_cmds/copy_recursive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"
#include "fs_cmds/names.h"
#include "fs_cmds/path_parts.h"

namespace quiltpad {
namespace {

// A write may take fewer bytes than asked, so this goes on with the rest.
int write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int copy_bytes(int from, int to) {
  std::array<char, size_t{128} * 1024> chunk{};
  for (;;) {
    const ssize_t n = read(from, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (const int err = write_all(to, chunk.data(), static_cast<size_t>(n)); err != 0) return err;
  }
}

int copy_file(const std::string& source, const std::string& destination) {
  // Non-blocking, so that a named pipe without a writer cannot hold the copy up.
  const UniqueFd from(open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!from.valid()) return errno;
  struct stat st {};
  // Only a regular file is copied: a folder (reached through a link) gives the system's
  // EISDIR, and a pipe or a device, whose content may never end, EINVAL.
  if (fstat(from.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  // Keeps the set-user-ID, set-group-ID and sticky bits besides the nine permission bits.
  const mode_t mode = st.st_mode & 07777;
  UniqueFd to(open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, mode));
  if (!to.valid()) return errno;
  int err = copy_bytes(from.get(), to.get());
  // The mode given to open is cut by the umask (0666 under 022 becomes 0644) and ignored for an
  // existing file, so it is set again here.
  if (err == 0 && fchmod(to.get(), mode) != 0) err = errno;
  // Closing can report a late write failure; an earlier error takes precedence.
  if (const int closed = to.close_checked(); closed != 0 && err == 0) err = closed;
  return err;
}

int create_folder_with_parents(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return 0;
  int err = errno;
  // For a/b/c with only a present, the inner call makes a/b and then c is tried again.
  if (err == ENOENT) {
    const auto parent = parent_of(path);
    if (parent && !parent->empty() && *parent != path) {
      if (const int parent_err = create_folder_with_parents(*parent); parent_err != 0) return parent_err;
      if (mkdir(path.c_str(), 0777) == 0) return 0;
      err = errno;
    }
  }
  // stat follows links, so a link to a folder is accepted as an existing folder.
  struct stat st {};
  if (err == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  return err;
}

bool is_folder_entry(const struct dirent& entry, const std::string& path, int& err) {
  // Some file systems leave the type unknown. lstat then keeps a link to a folder from counting as
  // a folder, just as d_type does.
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    err = errno;
    return false;
  }
  return S_ISDIR(st.st_mode);
}

int copy_folder_entries(const std::string& source, const std::string& destination) {
  const UniqueDir folder(opendir(source.c_str()));
  if (!folder.valid()) return errno;
  int err = 0;
  while (err == 0) {
    // readdir returns null both at the end and on failure; only a cleared errno tells them apart.
    errno = 0;
    const dirent* entry = readdir(folder.get());
    if (entry == nullptr) {
      err = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    const std::string from = join_path(source, entry->d_name);
    const std::string to = join_path(destination, entry->d_name);
    const bool is_folder = is_folder_entry(*entry, from, err);
    if (err != 0) break;
    // A link to a folder goes to copy_file and fails there, so the walk cannot circle through
    // links.
    err = is_folder ? copy_recursive(from, to) : copy_file(from, to);
  }
  return err;
}

}  // namespace

int copy_recursive(const std::string& source, const std::string& destination) {
  struct stat st {};
  // Here a link to a folder is followed, unlike inside the tree. If stat fails, copy_file's own
  // open gives the error.
  if (stat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return copy_file(source, destination);
  if (const int err = create_folder_with_parents(destination); err != 0) return err;
  return copy_folder_entries(source, destination);
}

}  // namespace quiltpad
