// Moving a file or folder to a new path, by renaming or by copying and removing.
#pragma once

#include <string>

#include "common/result.h"

namespace quiltpad {

// Moves `source` to `destination`, never replacing anything there: fails with
// "{dest} already exists" when the destination exists (links followed) or turns up before
// the rename. When the system cannot rename (another file system, typically), copies with
// `copy_recursive` and then removes the source. A folder is never copied into itself or
// below itself. Failures: "Cannot move {source}: {error}" (the source is untouched) and
// "Copied to {dest} but failed to remove {source}: {error}".
Status move_path(const std::string& source, const std::string& destination);

}  // namespace quiltpad
