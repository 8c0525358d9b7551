/*
 * Scans a launch's arguments for its file: {"app", "--new", "a.txt", "b.txt"} yields a.txt, made
 * absolute, and ignores b.txt.
 */
#include "single_instance/open_path.h"

#include "common/absolute_path.h"

namespace quiltpad {

std::optional<std::string> path_to_open(const std::vector<std::string>& argv, const std::string& cwd) {
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (!arg.empty() && arg.front() == '-') continue;
    return absolute_path(arg, cwd);
  }
  return std::nullopt;
}

}  // namespace quiltpad
