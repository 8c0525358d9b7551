#include "export/lossy_utf8.h"

#include <glib.h>

namespace quiltpad {

std::string lossy_utf8(std::string_view bytes) {
  // g_utf8_make_valid counts NUL as invalid; repair the runs between NULs instead.
  std::string text;
  text.reserve(bytes.size());
  while (true) {
    const size_t nul = bytes.find('\0');
    const std::string_view run = bytes.substr(0, nul);
    if (!run.empty()) {
      g_autofree gchar* valid = g_utf8_make_valid(run.data(), static_cast<gssize>(run.size()));
      text += valid;
    }
    if (nul == std::string_view::npos) break;
    text += '\0';
    bytes.remove_prefix(nul + 1);
  }
  return text;
}

}  // namespace quiltpad
