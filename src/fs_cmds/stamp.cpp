/*
 * Builds the stamp that identifies a file's content from its bytes and its status after reading. A
 * caller first gets both from read_all_at, which rejects a read during which the file's status
 * changed, and then passes them to stamp_of.
 */
#include "fs_cmds/stamp.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace quiltpad {
namespace {

// The change time is compared too, since a writer can set the modification time back but the
// change time still moves.
bool same_version(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const Stamp& stamp) {
  json = nlohmann::ordered_json{{"size", stamp.size}, {"mtime_ns", stamp.mtime_ns}, {"hash", stamp.hash}};
}

std::string sha256_hex(std::string_view bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  // Fed in pieces: the length parameter is signed.
  constexpr size_t kPiece = size_t{1} << 30;
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    // For 2.5 GiB the pieces are 1, 1 and 0.5 GiB; empty input skips the loop and gets the hash of
    // no data.
    const size_t length = std::min(kPiece, bytes.size() - at);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data() + at),
                      static_cast<gssize>(length));
  }
  // The checksum owns the returned text, so it is copied before the free.
  std::string hex = g_checksum_get_string(checksum);
  g_checksum_free(checksum);
  return hex;
}

std::string mtime_ns_text(const struct stat& st) {
  // Seconds and nanoseconds written side by side: the product would not fit 64 bits.
  constexpr uint64_t kBillion = 1000000000;
  const int64_t sec = st.st_mtim.tv_sec;
  auto nsec = static_cast<uint64_t>(st.st_mtim.tv_nsec);
  const bool before_1970 = sec < 0;
  // Before 1970 the instant is -(|sec| s - nsec ns).
  uint64_t whole = before_1970 ? static_cast<uint64_t>(-(sec + 1)) + 1 : static_cast<uint64_t>(sec);
  // Half a second before 1970 is stored as sec -1, nsec 500000000: whole goes from 1 to 0, nsec
  // stays 500000000, and the text is "-500000000".
  if (before_1970 && nsec != 0) {
    whole -= 1;
    nsec = kBillion - nsec;
  }
  std::string fraction = std::to_string(nsec);
  // Zeros pad the fraction to nine digits: 5 s and 7 ns give "5000000007".
  std::string text =
      whole == 0 ? fraction : std::to_string(whole) + std::string(9 - fraction.size(), '0') + fraction;
  return before_1970 && text != "0" ? "-" + text : text;
}

Stamp stamp_of(std::string_view bytes, const struct stat& st) {
  return Stamp{bytes.size(), mtime_ns_text(st), sha256_hex(bytes)};
}

int read_all_at(int fd, std::string& bytes, struct stat& st) {
  struct stat before {};
  if (fstat(fd, &before) != 0) return errno;
  if (S_ISDIR(before.st_mode)) return EISDIR;
  if (!S_ISREG(before.st_mode)) return EINVAL;
  bytes.clear();
  // The size is only a reservation hint; reading goes on until pread() returns 0.
  if (before.st_size > 0) bytes.reserve(static_cast<size_t>(before.st_size));
  std::array<char, size_t{64} * 1024> chunk{};
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, chunk.data(), chunk.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    bytes.append(chunk.data(), static_cast<size_t>(n));
    at += n;
  }
  if (fstat(fd, &st) != 0) return errno;
  // On EAGAIN `bytes` and `st` are filled but may mix two versions, so they must not be used
  // together.
  return same_version(before, st) ? 0 : EAGAIN;
}

}  // namespace quiltpad
