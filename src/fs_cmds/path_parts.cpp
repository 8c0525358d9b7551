/*
 * Splits and joins paths purely as text; both splitting functions first strip the trailing noise,
 * so they agree on which component is last.
 */
#include "fs_cmds/path_parts.h"

#include "fs_cmds/names.h"

namespace quiltpad {
namespace {

void drop_trailing_slashes(std::string_view& path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
}

// "a/b/", "a/b/." and "a/b//./" all name a/b.
std::string_view without_trailing_noise(std::string_view path) {
  for (;;) {
    drop_trailing_slashes(path);
    if (path.size() < 2 || path.substr(path.size() - 2) != "/.") return path;
    // Drops only the dot, leaving its slash to the next round, so "/." ends as "/" and not as an
    // empty path.
    path.remove_suffix(1);
  }
}

}  // namespace

std::string join_name(std::string_view folder, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  return join_path(folder, name);
}

std::optional<std::string> parent_of(std::string_view path) {
  path = without_trailing_noise(path);
  if (path.empty() || path == "/") return std::nullopt;
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view head = path.substr(0, slash);
  drop_trailing_slashes(head);
  // An empty head means the last slash was the leading one: "/a" gives "/", while "a//b" gives
  // "a".
  return head.empty() ? std::string("/") : std::string(head);
}

std::optional<std::string> file_name_of(std::string_view path) {
  path = without_trailing_noise(path);
  if (path.empty() || path == "/") return std::nullopt;
  // Without a slash, npos + 1 wraps to 0 and the whole name is taken.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

}  // namespace quiltpad
