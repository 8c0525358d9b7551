#include "fs_cmds/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <climits>

namespace quiltpad {
namespace {

constexpr int kMaxLinkHops = 40;  // the kernel's own limit for following links
constexpr int kTempNameAttempts = 100;
constexpr int kWriteInPlace = -1;  // not an errno: "fall back to writing the file in place"
constexpr std::string_view kTempPrefix = ".quiltpad-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempRandomLength = 10;
constexpr char kTempAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string parent_folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links from `path` to the path that is no link (it may not exist yet, for a
// dangling link), so that the file is replaced and the links stay as they are.
int resolve_links(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    // A path that cannot be examined is left to open(), which reports why.
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    if (hops == kMaxLinkHops) return ELOOP;
    char link[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), link, sizeof link);
    if (n < 0) return errno;
    if (static_cast<size_t>(n) == sizeof link) return ENAMETOOLONG;
    const std::string_view next(link, static_cast<size_t>(n));
    if (next.front() == '/') {
      target = next;
    } else {
      target = parent_folder(target).append("/").append(next);
    }
  }
}

int write_all(int fd, std::string_view content, WriteFunction write_fn) {
  while (!content.empty()) {
    const ssize_t n = write_fn(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno != 0 ? errno : EIO;
    }
    if (n == 0) return EIO;
    content.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

bool is_out_of_space(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// The plain way, for files that cannot be replaced: the space is reserved first, so that a
// full disk refuses the save before anything changed; then the new bytes go over the old
// ones and the file is cut to their length.
int write_in_place(int fd, const struct stat& st, std::string_view content, WriteFunction write_fn) {
  const bool regular = S_ISREG(st.st_mode);
  int err = 0;
  if (regular && !content.empty() &&
      fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(content.size())) != 0 &&
      is_out_of_space(errno)) {
    err = errno;
  }
  if (err == 0) err = write_all(fd, content, write_fn);
  if (err == 0 && regular && ftruncate(fd, static_cast<off_t>(content.size())) != 0) err = errno;
  if (err == 0 && regular && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  return err;
}

bool is_temp_name(std::string_view name) {
  if (name.size() != kTempPrefix.size() + kTempRandomLength + kTempSuffix.size() ||
      !name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) {
    return false;
  }
  const std::string_view random = name.substr(kTempPrefix.size(), kTempRandomLength);
  return random.find_first_not_of(kTempAlphabet) == std::string_view::npos;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A save holds a lock on its temporary file until the file is renamed or removed. One that
// nobody holds was left by a save that was killed half-way (it never replaced the document),
// and is removed. Files that cannot be opened or locked are left alone.
void remove_stale_temps(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (!is_temp_name(entry->d_name)) continue;
    const int fd = openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named)) {
      unlinkat(dir_fd, entry->d_name, 0);
    }
    close(fd);
  }
  closedir(dir);
}

// Locks a new temporary file. False when a cleanup took it for a leftover in the instant
// between its creation and the lock; without locks on this file system it goes unlocked.
bool claim_temp(int fd, const std::string& temp_path) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  struct stat held {};
  struct stat named {};
  return fstat(fd, &held) == 0 && lstat(temp_path.c_str(), &named) == 0 && same_file(held, named);
}

// Creates and locks a new hidden file in `folder` under a random name; the kernel applies the
// umask to 0666, which is also the mode a brand-new document gets.
int create_temp(const std::string& folder, std::string& temp_path, int& fd) {
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::string random(kTempRandomLength, 'x');
    for (char& c : random) {
      c = kTempAlphabet[g_random_int_range(0, static_cast<gint32>(sizeof kTempAlphabet - 1))];
    }
    temp_path = prefix;
    temp_path.append(kTempPrefix).append(random).append(kTempSuffix);
    fd = open(temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno != EEXIST) return errno;
      continue;
    }
    if (claim_temp(fd, temp_path)) return 0;
    close(fd);
  }
  return EEXIST;
}

bool carry_over_owner(int fd, const struct stat& old) {
  struct stat now {};
  if (fstat(fd, &now) != 0) return false;
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
  return fchown(fd, old.st_uid, old.st_gid) == 0;
}

// Access lists and other extended attributes, as far as the system lets us set them.
void copy_extended_attributes(int from, int to) {
  const ssize_t size = flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<size_t>(size), '\0');
  const ssize_t got = flistxattr(from, names.data(), names.size());
  if (got <= 0) return;
  names.resize(static_cast<size_t>(got));
  for (size_t at = 0; at < names.size();) {
    const size_t end = names.find('\0', at);
    if (end == std::string::npos) break;
    const char* name = names.c_str() + at;
    at = end + 1;
    const ssize_t length = fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    std::string value(static_cast<size_t>(length), '\0');
    const ssize_t read = fgetxattr(from, name, value.data(), value.size());
    if (read >= 0) fsetxattr(to, name, value.data(), static_cast<size_t>(read), 0);
  }
}

void sync_folder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool denied(int err) { return err == EACCES || err == EPERM; }

// Writes a complete new copy next to `target` and renames it over. `old_fd` is the existing
// file (opened for writing, which proves the user may change it) or -1 for a new file.
int write_through_temp(const std::string& target, std::string_view content, WriteFunction write_fn,
                       int old_fd, const struct stat* old) {
  const std::string folder = parent_folder(target);
  remove_stale_temps(folder);
  std::string temp;
  int fd = -1;
  if (const int err = create_temp(folder, temp, fd); err != 0) {
    return old != nullptr && denied(err) ? kWriteInPlace : err;
  }
  // The name goes before the lock does.
  const auto abandon = [&](int err) {
    unlink(temp.c_str());
    close(fd);
    return err;
  };
  if (old != nullptr) {
    // chown clears set-id bits, so the mode comes after the owner.
    if (!carry_over_owner(fd, *old) || fchmod(fd, old->st_mode & 07777) != 0) return abandon(kWriteInPlace);
    copy_extended_attributes(old_fd, fd);
  }
  if (const int err = write_all(fd, content, write_fn); err != 0) return abandon(err);
  if (fsync(fd) != 0) return abandon(errno);
  // Renamed while still open and locked, so that no cleanup can take it for a leftover.
  if (rename(temp.c_str(), target.c_str()) != 0) {
    // A sticky folder lets us create files but not replace someone else's.
    const int err = abandon(errno);
    return old != nullptr && denied(err) ? kWriteInPlace : err;
  }
  const int closed = close(fd) == 0 ? 0 : errno;
  sync_folder(folder);
  return closed;
}

}  // namespace

int replace_file_content(const std::string& path, std::string_view content, WriteFunction write_fn) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  // No file has the empty name (its "folder" would otherwise be taken for the working folder).
  if (path.empty()) return ENOENT;
  std::string target;
  if (const int err = resolve_links(path, target); err != 0) return err;

  // O_NONBLOCK: a named pipe without a reader fails at once instead of waiting for one.
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) return errno;
    return write_through_temp(target, content, write_fn, -1, nullptr);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return err;
  }
  // Replacing the file would split hard links apart or swap a device for a file.
  if (!S_ISREG(st.st_mode) || st.st_nlink > 1) return write_in_place(fd, st, content, write_fn);
  const int outcome = write_through_temp(target, content, write_fn, fd, &st);
  if (outcome == kWriteInPlace) return write_in_place(fd, st, content, write_fn);
  close(fd);
  return outcome;
}

}  // namespace quiltpad
