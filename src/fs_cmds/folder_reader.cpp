/*
 * Opens a folder by descriptor and steps through its entries with readdir, one at a time. A failed
 * open leaves no directory stream and records errno, after which next() reports no entries and
 * fd() gives -1. kind() classifies an item from the type readdir gave and asks the file system
 * only when that is DT_UNKNOWN.
 */
#include "fs_cmds/folder_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quiltpad {

FolderReader::FolderReader(int dir_fd, const char* name, bool follow_link) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  UniqueFd fd(openat(dir_fd, name, flags));
  if (!fd.valid()) {
    open_error_ = errno;
    return;
  }
  // On success the folder owns the descriptor.
  dir_.reset(fdopendir(fd.get()));
  if (!dir_.valid()) {
    open_error_ = errno;
    return;
  }
  // fd must let go here, or its destructor would close the descriptor the stream reads through.
  fd.release();
}

FolderReader::~FolderReader() = default;

int FolderReader::fd() const { return dir_.valid() ? dirfd(dir_.get()) : -1; }

bool FolderReader::next(Item& item) {
  if (!dir_.valid()) return false;
  for (;;) {
    const dirent* entry = readdir(dir_.get());
    if (entry == nullptr) return false;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    item.name = name;
    item.type = entry->d_type;
    return true;
  }
}

EntryKind FolderReader::kind(const Item& item) const {
  switch (item.type) {
    case DT_DIR:
      return EntryKind::folder;
    case DT_REG:
      return EntryKind::regular;
    case DT_LNK:
      return EntryKind::symlink;
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::other;
  }
  // Some file systems do not report types while listing: ask the entry itself.
  struct stat st {};
  // The name works as a C string because it views d_name, which ends in a NUL.
  if (fstatat(fd(), item.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::unknown;
  if (S_ISDIR(st.st_mode)) return EntryKind::folder;
  if (S_ISREG(st.st_mode)) return EntryKind::regular;
  if (S_ISLNK(st.st_mode)) return EntryKind::symlink;
  return EntryKind::other;
}

}  // namespace quiltpad
