/*
 * Splits the working directory and the path into one list of segments, then joins that list again.
 * The work is on the text alone, so links on disk are not resolved.
 */
#include "common/absolute_path.h"

#include <vector>

namespace quiltpad {

std::string absolute_path(std::string_view path, std::string_view cwd) {
  if (path.empty()) return {};
  const bool relative = path.front() != '/';
  // With no absolute folder to start from, the path goes back untouched: "./a" stays "./a".
  if (relative && (cwd.empty() || cwd.front() != '/')) return std::string(path);

  std::vector<std::string_view> segments;
  auto take = [&segments](std::string_view text) {
    while (!text.empty()) {
      const size_t cut = text.find('/');
      const std::string_view segment = text.substr(0, cut);
      text = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);
      if (segment.empty() || segment == ".") continue;
      if (segment == "..") {
        if (!segments.empty()) segments.pop_back();
        continue;
      }
      segments.push_back(segment);
    }
  };
  // The folder goes first so that ".." in the path can drop its segments: "/a/b" with "../c//d/"
  // leaves a, c, d and gives "/a/c/d".
  if (relative) take(cwd);
  take(path);

  std::string normal;
  for (const std::string_view segment : segments) {
    normal += '/';
    normal += segment;
  }
  return normal.empty() ? "/" : normal;
}

}  // namespace quiltpad
