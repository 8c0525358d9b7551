// Times a document save inside the process: the plain save, the checked save (the last look at
// the file, the swap, the look at the displaced file and the read-back), the read that gives the
// page its stamp, and, for scale, a bare write and flush of the same bytes. Built by bench/save.
//
//   save_bench FOLDER ROUNDS
//
// Prints one row per document size and operation: median, minimum and maximum milliseconds.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fs_cmds/document.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string document_of(size_t size) {
  const std::string line = "A line of a note, with some words in it, and a few more to make it long.\n";
  std::string text;
  while (text.size() < size) text += line;
  text.resize(size);
  return text;
}

void bare_write(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  fsync(fd);
  close(fd);
}

void row(const char* size, const char* label, const std::function<bool()>& once, int rounds) {
  std::vector<double> ms;
  for (int i = 0; i < rounds + 2; ++i) {
    const auto start = Clock::now();
    if (!once()) {
      std::printf("  %-8s %-34s failed\n", size, label);
      return;
    }
    if (i >= 2) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("  %-8s %-34s %9.2f %9.2f %9.2f\n", size, label, ms[ms.size() / 2], ms.front(), ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: save_bench FOLDER ROUNDS\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int rounds = std::max(1, std::atoi(argv[2]));
  std::printf("  %-8s %-34s %9s %9s %9s\n", "size", "operation", "median", "min", "max");
  struct Size {
    const char* label;
    size_t bytes;
  };
  for (const Size size : {Size{"2 KB", 2048}, Size{"1 MB", size_t{1} << 20}, Size{"5 MB", size_t{5} << 20}}) {
    const std::string path = folder + "/note.md";
    const std::string a = document_of(size.bytes);
    std::string b = a;
    b[b.size() / 2] = '#';
    bare_write(path, a);
    row(
        size.label, "write + fsync (for scale)", [&] { return bare_write(path, a), true; }, rounds);
    row(
        size.label, "read_file_meta (text and stamp)", [&] { return quiltpad::read_file_meta(path).ok(); },
        rounds);
    row(
        size.label, "save_file without expectation", [&] { return quiltpad::save_file(path, a).ok(); },
        rounds);
    bool flip = false;
    auto stamp_result = quiltpad::save_file_checked(path, a, std::nullopt);
    if (!stamp_result.ok()) return 1;
    std::optional<quiltpad::Stamp> stamp = stamp_result.value().stamp;
    row(
        size.label, "save_file with expectation",
        [&] {
          flip = !flip;
          auto saved = quiltpad::save_file_checked(path, flip ? b : a, stamp);
          if (!saved.ok() || saved.value().status != quiltpad::SaveStatus::saved) return false;
          stamp = saved.value().stamp;
          return true;
        },
        rounds);
    unlink(path.c_str());
  }
  return 0;
}
