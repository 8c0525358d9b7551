// Paths as they enter the program from outside (the command line, a later
// launch): made absolute and lexically normal once, so that everything after
// compares one form of each path.
#pragma once

#include <string>
#include <string_view>

namespace quiltpad {

// `path` as an absolute path in normal form: a relative path is taken
// relative to `cwd` (when `cwd` is absolute; otherwise it stays relative);
// empty, "." and repeated "/" segments are dropped, ".." drops the segment
// before it (never above the root) and no "/" ends it except the root's own.
// An empty path stays empty: it names no file.
std::string absolute_path(std::string_view path, std::string_view cwd);

}  // namespace quiltpad
