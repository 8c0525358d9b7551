#include "common/sys_error.h"

#include <glib.h>

namespace quiltpad {

std::string sys_error_text(int errnum) {
  // g_strerror is thread-safe and returns UTF-8, unlike strerror.
  return std::string(g_strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}

bool is_valid_utf8(std::string_view bytes) {
  // GLib counts a NUL byte as invalid, but NUL is a valid UTF-8 character:
  // validate the runs between NULs instead.
  while (!bytes.empty()) {
    const size_t nul = bytes.find('\0');
    const std::string_view run = bytes.substr(0, nul);
    if (!run.empty() && g_utf8_validate_len(run.data(), run.size(), nullptr) == FALSE) {
      return false;
    }
    if (nul == std::string_view::npos) break;
    bytes.remove_prefix(nul + 1);
  }
  return true;
}

}  // namespace quiltpad
