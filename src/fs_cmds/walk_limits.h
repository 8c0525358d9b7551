// Limits and checks shared by the two tree walks.
#pragma once

#include <string>

namespace quiltpad {

// The root is at depth 0; a folder deeper than this is never read.
inline constexpr int kMaxWalkDepth = 12;

// True when `path` names an existing folder, symbolic links followed.
bool is_existing_folder(const std::string& path);

}  // namespace quiltpad
