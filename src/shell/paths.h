// Path arithmetic offered to the page. Lexical only: nothing here touches the disk.
#pragma once

#include <string>
#include <vector>

namespace quiltpad::paths {

// The containing folder: "/a/b/c.md" → "/a/b", "/a" → "/", "c.md" → "" (no folder part).
std::string dirname(const std::string& path);
// The last segment, trailing slashes ignored: "/a/b.md/" → "b.md".
std::string basename(const std::string& path);
// The extension of the last segment without its dot, "" when there is none.
std::string extname(const std::string& path);
// Segments joined with "/"; an absolute segment restarts the path.
std::string join(const std::vector<std::string>& parts);
// "." and ".." resolved and repeated slashes collapsed, lexically.
std::string normalize(const std::string& path);
// Absolute and normalised, against `cwd` when relative.
std::string resolve(const std::string& path, const std::string& cwd);
bool is_absolute(const std::string& path);

}  // namespace quiltpad::paths
