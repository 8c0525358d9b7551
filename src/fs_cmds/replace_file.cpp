#include "fs_cmds/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <new>

#include "common/unique_fd.h"
#include "fs_cmds/stamp.h"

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

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where no space can be reserved, the free space is counted instead: the blocks the new content
// needs beyond those the file holds, with a margin for the file system's own bookkeeping. A
// count that cannot be made lets the write go ahead (the old bytes are still kept for undoing it).
int check_free_space(int fd, const struct stat& st, size_t size) {
  struct statvfs disk {};
  if (fstatvfs(fd, &disk) != 0) return 0;
  const uint64_t block = disk.f_frsize != 0 ? disk.f_frsize : disk.f_bsize;
  if (block == 0) return 0;
  const auto blocks_for = [block](uint64_t bytes) { return (bytes + block - 1) / block; };
  // The blocks the file holds count its bookkeeping too; only those of its bytes can be reused.
  const uint64_t held = std::min(static_cast<uint64_t>(st.st_blocks) * 512 / block,
                                 blocks_for(static_cast<uint64_t>(st.st_size)));
  const uint64_t needed = blocks_for(size);
  if (needed <= held) return 0;
  uint64_t extra = needed - held;
  extra += extra / 64 + 4;  // indirect blocks and the like
  return extra > disk.f_bavail ? ENOSPC : 0;
}

// Reserves the space for `size` bytes, so that a full disk refuses the save before anything
// changed; where the file system cannot reserve, the free space is checked instead.
int reserve_space(int fd, const struct stat& st, size_t size) {
  if (size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
  const int err = errno;
  if (is_out_of_space(err)) return err;
  if (err == EOPNOTSUPP || err == ENOSYS) return check_free_space(fd, st, size);
  return 0;
}

// The old bytes of the file written in place, read through a second descriptor of the same file.
// A file that may be written but not read cannot be undone (false); any other failure is returned.
int keep_old_bytes(const std::string& target, const struct stat& st, std::string& old, bool& kept) {
  kept = false;
  const UniqueFd fd(open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.valid()) return errno == EACCES || errno == EPERM ? 0 : errno;
  struct stat now {};
  int err = fstat(fd.get(), &now) != 0 ? errno : 0;
  if (err == 0 && !same_file(now, st)) err = EAGAIN;  // the name went to another file meanwhile
  try {
    // A file that changes while it is read is read again, a few times at most.
    for (int attempt = 1; err == 0; ++attempt) {
      err = read_all_at(fd.get(), old, now);
      if (err != EAGAIN || attempt == 3) break;
      err = 0;
    }
  } catch (const std::bad_alloc&) {
    err = ENOMEM;  // no room to keep the old bytes: refused rather than written without an undo
  }
  kept = err == 0;
  return err;
}

int write_all_at(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return 0;
}

// Puts the old bytes back over a failed write and cuts the file to its old length. The old bytes
// go where they were, so they need no space that the file did not hold already.
void restore_old_bytes(int fd, const std::string& old) {
  write_all_at(fd, old, 0);
  ftruncate(fd, static_cast<off_t>(old.size()));
  fsync(fd);
}

// The plain way, for files that cannot be replaced: the new bytes go over the old ones and the
// file is cut to their length. A regular file gets its space reserved first and its old bytes
// kept, so that a failure leaves it as it was.
int write_in_place(UniqueFd file, const struct stat& st, const std::string& target, std::string_view content,
                   const ReplaceOptions& options) {
  const int fd = file.get();
  const bool regular = S_ISREG(st.st_mode);
  std::string old;
  bool undoable = false;
  int err = regular ? keep_old_bytes(target, st, old, undoable) : 0;
  // The check as late as can be, right before the first byte is written.
  if (err == 0 && options.check != nullptr) err = options.check->before_replace(target);
  if (err == 0 && regular) err = reserve_space(fd, st, content.size());
  const bool started = err == 0;
  if (err == 0) err = write_all(fd, content, options.write_fn);
  if (err == 0 && regular && ftruncate(fd, static_cast<off_t>(content.size())) != 0) err = errno;
  if (err == 0 && regular && fsync(fd) != 0) err = errno;
  if (err != 0 && started && undoable) restore_old_bytes(fd, old);
  if (const int closed = file.close_checked(); closed != 0 && err == 0) err = closed;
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

// A save holds a lock on its temporary file until the file is renamed or removed. One that
// nobody holds was left by a save that was killed half-way (it never replaced the document),
// and is removed. Files that cannot be opened or locked are left alone.
void remove_stale_temps(const std::string& folder) {
  const UniqueDir dir(opendir(folder.c_str()));
  if (!dir.valid()) return;
  const int dir_fd = dirfd(dir.get());
  while (const dirent* entry = readdir(dir.get())) {
    if (!is_temp_name(entry->d_name)) continue;
    const UniqueFd fd(
        openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) continue;
    struct stat held {};
    struct stat named {};
    if (fstat(fd.get(), &held) == 0 && S_ISREG(held.st_mode) && flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named)) {
      unlinkat(dir_fd, entry->d_name, 0);
    }
  }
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
int create_temp(const std::string& folder, std::string& temp_path, UniqueFd& fd) {
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::string random(kTempRandomLength, 'x');
    for (char& c : random) {
      c = kTempAlphabet[g_random_int_range(0, static_cast<gint32>(sizeof kTempAlphabet - 1))];
    }
    temp_path = prefix;
    temp_path.append(kTempPrefix).append(random).append(kTempSuffix);
    fd.reset(open(temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.valid()) {
      if (errno != EEXIST) return errno;
      continue;
    }
    if (claim_temp(fd.get(), temp_path)) return 0;
    fd.reset();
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
  const UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) fsync(fd.get());
}

bool denied(int err) { return err == EACCES || err == EPERM; }

bool cannot_swap(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Puts the new file `fd`, now at `target`, back at `temp` and the displaced file back at `target`.
// Only while `target` still is the new file: a later replacement by someone else stays.
void swap_back(const std::string& temp, const std::string& target, int fd) {
  struct stat ours {};
  struct stat there {};
  if (fstat(fd, &ours) != 0 || stat(target.c_str(), &there) != 0 || !same_file(ours, there)) {
    unlink(temp.c_str());
    return;
  }
  // Should the swap back fail, their file is moved over the new one instead; nothing else is left.
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
    (void)rename(temp.c_str(), target.c_str());
  }
}

// Moves the finished copy `temp` (open as `fd`) to `target`. With a check, the old file is looked
// at last of all, and where the file system allows, the two are swapped in one step and the
// displaced file looked at once more, so that a change made up to the very moment of the swap is
// noticed and undone. On failure the copy is still at `temp` (or gone).
int move_into_place(const std::string& temp, const std::string& target, int fd, ReplaceCheck* check) {
  if (check == nullptr) return rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    if (const int refused = check->before_replace(target); refused != 0) return refused;
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      const int refused = check->after_swap(temp);
      if (refused != 0) {
        swap_back(temp, target, fd);
        return refused;
      }
      unlink(temp.c_str());
      return 0;
    }
    int err = errno;
    if (err == ENOENT) {
      // Nothing to replace: the copy takes the name unless a file appeared there meanwhile.
      if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
      err = errno;
      if (err == EEXIST) continue;
    }
    if (!cannot_swap(err)) return err;
    return rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
  }
  return EAGAIN;
}

// Writes a complete new copy next to `target` and renames it over. `old_fd` is the existing
// file (opened for writing, which proves the user may change it) or -1 for a new file.
int write_through_temp(const std::string& target, std::string_view content, const ReplaceOptions& options,
                       int old_fd, const struct stat* old) {
  const std::string folder = parent_folder(target);
  remove_stale_temps(folder);
  std::string temp;
  UniqueFd file;
  if (const int err = create_temp(folder, temp, file); err != 0) {
    return old != nullptr && denied(err) ? kWriteInPlace : err;
  }
  const int fd = file.get();
  // The name goes before the lock does.
  const auto abandon = [&](int err) {
    unlink(temp.c_str());
    file.reset();
    return err;
  };
  if (old != nullptr) {
    // chown clears set-id bits, so the mode comes after the owner.
    if (!carry_over_owner(fd, *old) || fchmod(fd, old->st_mode & 07777) != 0) return abandon(kWriteInPlace);
    copy_extended_attributes(old_fd, fd);
  }
  if (const int err = write_all(fd, content, options.write_fn); err != 0) return abandon(err);
  if (fsync(fd) != 0) return abandon(errno);
  // Renamed while still open and locked, so that no cleanup can take it for a leftover.
  if (const int err = move_into_place(temp, target, fd, options.check); err != 0) {
    abandon(err);
    // A sticky folder lets us create files but not replace someone else's.
    return old != nullptr && denied(err) ? kWriteInPlace : err;
  }
  const int closed = file.close_checked();
  sync_folder(folder);
  return closed;
}

}  // namespace

int replace_file_content(const std::string& path, std::string_view content, WriteFunction write_fn) {
  ReplaceOptions options;
  options.write_fn = write_fn;
  return replace_file_content(path, content, options);
}

int replace_file_content(const std::string& path, std::string_view content, const ReplaceOptions& options) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  // No file has the empty name (its "folder" would otherwise be taken for the working folder).
  if (path.empty()) return ENOENT;
  std::string target;
  if (const int err = resolve_links(path, target); err != 0) return err;

  // O_NONBLOCK: a named pipe without a reader fails at once instead of waiting for one.
  UniqueFd fd(open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno != ENOENT) return errno;
    return write_through_temp(target, content, options, -1, nullptr);
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return errno;
  // Replacing the file would split hard links apart or swap a device for a file.
  if (!S_ISREG(st.st_mode) || st.st_nlink > 1)
    return write_in_place(std::move(fd), st, target, content, options);
  const int outcome = write_through_temp(target, content, options, fd.get(), &st);
  if (outcome == kWriteInPlace) return write_in_place(std::move(fd), st, target, content, options);
  return outcome;
}

}  // namespace quiltpad
