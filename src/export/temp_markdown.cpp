/*
 * Ties a temporary Markdown file to the life of one object: create() makes and fills it, a move
 * hands it on, and the destructor unlinks it.
 */
#include "export/temp_markdown.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/sys_error.h"
#include "common/unique_fd.h"

namespace quiltpad {
namespace {

// Writes all of `bytes`, resuming after interruptions and short writes.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string temp_folder() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

Result<TempMarkdown> TempMarkdown::create(std::string_view markdown) {
  std::string name = temp_folder();
  if (name.back() != '/') name += '/';
  // The six X are overwritten in place, so afterwards `name` holds the path really created.
  name += "quiltpad-exportXXXXXX.md";
  // g_mkstemp_full opens with O_CREAT | O_EXCL and picks another name on a clash.
  UniqueFd fd(g_mkstemp_full(name.data(), O_WRONLY | O_CLOEXEC, 0600));
  if (!fd.valid()) return system_error("Temp file error: ", errno);
  // From here the object owns the file, so the error returns below remove it too.
  TempMarkdown file(name);
  const bool written = write_all(fd.get(), markdown);
  // Kept now, because closing the file may change errno.
  const int write_errno = errno;
  if (const int closed = fd.close_checked(); closed != 0 && written) {
    return system_error("Temp file error: ", closed);
  }
  if (!written) return system_error("Temp file error: ", write_errno);
  return file;
}

TempMarkdown::TempMarkdown(TempMarkdown&& other) noexcept : path_(std::move(other.path_)) {
  // A moved-from string need not be empty; without this the old object could unlink the new one's
  // file.
  other.path_.clear();
}

TempMarkdown::~TempMarkdown() {
  if (!path_.empty()) g_unlink(path_.c_str());
}

}  // namespace quiltpad
