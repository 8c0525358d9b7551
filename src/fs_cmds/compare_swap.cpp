#include "fs_cmds/compare_swap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace quiltpad {
namespace {

constexpr int kLooks = 3;  // a file that keeps changing while it is looked at counts as changed
constexpr auto kLockPatience = std::chrono::seconds(1);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

bool same_version(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Waits a little for a lock that another program holds (it is likely writing the file); a file
// system without such locks is written without one.
int lock_file(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return 0;
    if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
    std::this_thread::sleep_for(kLockRetry);
  }
  return 0;
}

// Only the bytes count: a file touched, or written again with the same text, overwrites nobody.
bool holds(const Stamp& found, const Stamp& expected) {
  return found.size == expected.size && found.hash == expected.hash;
}

}  // namespace

SwapCheck::~SwapCheck() { unlock(); }

void SwapCheck::unlock() { locked_fd_.reset(); }

int SwapCheck::before_replace(const std::string& target) {
  unlock();
  seen_.clear();
  found_.reset();
  for (int look = 0; look < kLooks; ++look) {
    UniqueFd fd(open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return errno == ENOENT ? 0 : errno;
    if (const int err = lock_file(fd.get()); err != 0) return err;
    std::string bytes;
    struct stat st {};
    const int err = read_all_at(fd.get(), bytes, st);
    if (err != 0 && err != EAGAIN) return err;
    found_ = stamp_of(bytes, st);
    if (err == 0 && !holds(*found_, expected_)) return kFileChanged;
    // The last look, right before the caller replaces the file: still the same file, untouched.
    struct stat now {};
    if (err == 0 && stat(target.c_str(), &now) == 0 && same_version(now, st)) {
      locked_fd_ = std::move(fd);
      seen_ = std::move(bytes);
      found_.reset();
      return 0;
    }
  }
  return kFileChanged;
}

int SwapCheck::after_swap(const std::string& displaced) {
  const UniqueFd fd(open(displaced.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.valid()) return errno;
  std::string bytes;
  struct stat st {};
  const int err = read_all_at(fd.get(), bytes, st);
  if (err != 0 && err != EAGAIN) return err;
  // The bytes of the last look, as they should be: compared as they are, which is quicker than a hash.
  if (err == 0 && bytes == seen_) return 0;
  const Stamp stamp = stamp_of(bytes, st);
  // Still being written: someone else's change is under way.
  if (err == EAGAIN || !holds(stamp, expected_)) {
    found_ = stamp;
    return kFileChanged;
  }
  return 0;
}

}  // namespace quiltpad
