// Listing the direct children of one folder for the sidebar's tree.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "fs_cmds/entry.h"

namespace quiltpad {

// The folder's entries without the hidden ones (a leading "."), folders first and
// then by lower-cased name. Fails with "Cannot list {path}: {error}" when the folder
// cannot be opened; entries that cannot be examined are left out.
Result<std::vector<Entry>> list_dir(const std::string& path);

}  // namespace quiltpad
