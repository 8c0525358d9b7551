/*
 * Skips the options on the command line and hands the first other argument on as an absolute path.
 */
#include "app/dispatch/startup_file.h"

#include <glib.h>

#include "common/absolute_path.h"

namespace quiltpad {

std::optional<std::string> startup_file(const std::vector<std::string>& argv, const std::string& cwd) {
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    // A lone "-" is skipped like an option; an empty argument ends the search and gives an empty
    // path, not nullopt.
    if (arg.empty() || arg.front() != '-') {
      g_autofree gchar* valid = g_utf8_make_valid(arg.data(), static_cast<gssize>(arg.size()));
      return absolute_path(valid, cwd);
    }
  }
  return std::nullopt;
}

}  // namespace quiltpad
