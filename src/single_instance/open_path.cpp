#include "single_instance/open_path.h"

namespace quiltpad {

std::optional<std::string> path_to_open(const std::vector<std::string>& argv, const std::string& cwd) {
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (!arg.empty() && arg.front() == '-') continue;
    // An empty argument stays empty: it names no file, wherever it came from.
    if (arg.empty() || arg.front() == '/' || cwd.empty()) return arg;
    std::string path = cwd;
    if (path.back() != '/') path += '/';
    return path += arg;
  }
  return std::nullopt;
}

}  // namespace quiltpad
