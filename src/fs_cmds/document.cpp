#include "fs_cmds/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "common/sys_error.h"
#include "fs_cmds/replace_file.h"

namespace quiltpad {
namespace {

// The file's bytes, or the errno of the failure (a folder fails in read() with EISDIR).
int read_whole_file(const std::string& path, std::string& bytes) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    bytes.reserve(static_cast<size_t>(st.st_size));
  std::array<char, size_t{64} * 1024> chunk{};
  int err = 0;
  for (;;) {
    const ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    bytes.append(chunk.data(), static_cast<size_t>(n));
  }
  close(fd);
  return err;
}

Result<std::string> read_text(const std::string& path) {
  std::string bytes;
  if (const int err = read_whole_file(path, bytes); err != 0) {
    return Error{"Cannot read " + path + ": " + sys_error_text(err)};
  }
  if (!is_valid_utf8(bytes)) return Error{"Cannot read " + path + ": " + kInvalidUtf8};
  return bytes;
}

}  // namespace

void to_json(nlohmann::json& json, const FileMeta& meta) {
  json = nlohmann::json{{"content", meta.content}, {"modified", meta.modified}};
}

Result<FileMeta> read_file_meta(const std::string& path) {
  auto text = read_text(path);
  if (!text.ok()) return Error{text.error()};
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    const int err = errno;
    return Error{"Cannot stat " + path + ": " + sys_error_text(err)};
  }
  // Any instant before 1970, a fraction of a second included, has a negative second count.
  if (st.st_mtim.tv_sec < 0) {
    return Error{"Invalid mtime for " + path + ": second time provided was later than self"};
  }
  return FileMeta{std::move(text).value(), static_cast<uint64_t>(st.st_mtim.tv_sec)};
}

Result<std::string> open_file(const std::string& path) { return read_text(path); }

Status save_file(const std::string& path, const std::string& content) {
  if (const int err = replace_file_content(path, content); err != 0) {
    return Error{"Cannot save " + path + ": " + sys_error_text(err)};
  }
  return ok_status();
}

}  // namespace quiltpad
