#include "shell/launch_guard.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "common/unique_fd.h"

namespace quiltpad {
namespace {

constexpr size_t kHeadBytes = 512;

// The first bytes of a regular file, read without blocking on odd files.
struct Inspected {
  bool regular = false;
  mode_t mode = 0;
  std::string head;
};

Inspected inspect(const std::string& path) {
  Inspected found;
  // O_NONBLOCK: a pipe put in the file's place must not hold the main thread.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info {};
  if (!file.valid()) {
    // Unreadable: its mode still tells whether it is a program.
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      found.regular = true;
      found.mode = info.st_mode;
    }
    return found;
  }
  const int fd = file.get();
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    found.regular = true;
    found.mode = info.st_mode;
    found.head.resize(kHeadBytes);
    size_t got = 0;
    while (got < kHeadBytes) {
      const ssize_t n = ::read(fd, found.head.data() + got, kHeadBytes - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    found.head.resize(got);
  }
  return found;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

// A Windows program: "MZ", and at the offset stored at 0x3C the "PE\0\0" mark.
bool is_pe_binary(std::string_view head) {
  if (head.size() < 0x40 || !head.starts_with("MZ")) return false;
  uint32_t offset = 0;
  for (int i = 3; i >= 0; --i) {
    offset = (offset << 8) | static_cast<unsigned char>(head[0x3C + static_cast<size_t>(i)]);
  }
  return offset + 4 <= head.size() && head.substr(offset, 4) == std::string_view("PE\0\0", 4);
}

// A desktop entry: its first group header, after blank lines and comments.
bool is_desktop_entry(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  while (!head.empty()) {
    const size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    if (!line.empty() && line.front() != '#') return line == "[Desktop Entry]";
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

std::optional<std::string> launch_refusal(const std::string& path) {
  const Inspected file = inspect(path);
  if (!file.regular) return std::nullopt;
  const std::string_view head = file.head;
  if (head.starts_with("\x7F"
                       "ELF") ||
      is_pe_binary(head))
    return "a program";
  if (ends_with_ignoring_case(path, ".desktop") || is_desktop_entry(head)) return "a desktop launcher";
  // A link's own name may hide the target's.
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) != nullptr && ends_with_ignoring_case(real, ".desktop")) {
    return "a desktop launcher";
  }
  if (head.starts_with("#!")) return "a script";
  if ((file.mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return "an executable file";
  return std::nullopt;
}

}  // namespace quiltpad
