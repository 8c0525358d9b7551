#include "fs_cmds/move_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "common/sys_error.h"
#include "common/unique_fd.h"
#include "fs_cmds/copy_recursive.h"
#include "fs_cmds/names.h"
#include "fs_cmds/path_parts.h"

namespace quiltpad {
namespace {

// Renames without replacing an item that appeared at `to` in the meantime; 0 or the errno.
int rename_no_replace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS also mean the file system or kernel lacks the flag.
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  struct stat st {};
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The deepest folder on the way to `destination` that exists already: a copy creates the
// missing rest below it.
UniqueFd open_nearest_folder(const std::string& destination) {
  std::string at = destination;
  for (;;) {
    const auto parent = parent_of(at);
    if (!parent) return UniqueFd();
    at = parent->empty() ? "." : *parent;
    UniqueFd fd(open(at.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid() || errno != ENOENT || at == "." || at == "/") return fd;
  }
}

// True when `destination` lies in `folder` or below it. Walks up from the destination through
// "..", so links and second mounts of the same folder are seen through.
bool lands_inside(const struct stat& folder, const std::string& destination) {
  UniqueFd fd = open_nearest_folder(destination);
  while (fd.valid()) {
    struct stat here {};
    if (fstat(fd.get(), &here) != 0) break;
    if (here.st_dev == folder.st_dev && here.st_ino == folder.st_ino) return true;
    UniqueFd up(openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    const bool at_root = !up.valid() || fstat(up.get(), &above) != 0 ||
                         (above.st_dev == here.st_dev && above.st_ino == here.st_ino);
    fd = std::move(up);
    if (at_root) break;
  }
  return false;
}

int remove_source(const std::string& source, bool is_folder) {
  if (!is_folder) return unlink(source.c_str()) == 0 ? 0 : errno;
  std::error_code error;
  std::filesystem::remove_all(source, error);  // a link is removed, not followed
  return error.value();
}

}  // namespace

Status move_path(const std::string& source, const std::string& destination) {
  const auto cannot_move = [&](int err) {
    return system_error("Cannot move " + name_text(source) + ": ", err);
  };
  const auto already_exists = [&] {
    return Error{name_text(destination) + " already exists", ErrorKind::exists};
  };
  if (source.find('\0') != std::string::npos || destination.find('\0') != std::string::npos) {
    return cannot_move(EINVAL);
  }

  struct stat st {};
  if (stat(destination.c_str(), &st) == 0) return already_exists();
  const int rename_error = rename_no_replace(source, destination);
  if (rename_error == 0) return ok_status();
  if (rename_error == EEXIST) return already_exists();

  // The rename's own error is dropped: copy, then remove the source.
  const bool is_folder = stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (is_folder && lands_inside(st, destination)) return cannot_move(EINVAL);
  if (const int err = copy_recursive(source, destination); err != 0) return cannot_move(err);
  if (const int err = remove_source(source, is_folder); err != 0) {
    return system_error(
        "Copied to " + name_text(destination) + " but failed to remove " + name_text(source) + ": ", err);
  }
  return ok_status();
}

}  // namespace quiltpad
