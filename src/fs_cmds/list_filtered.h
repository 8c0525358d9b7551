// The sidebar's name filter: every item below a folder whose name contains a text.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "fs_cmds/entry.h"

namespace quiltpad {

// One flat list of the items below `root` (down to 12 folder levels, hidden items
// and "node_modules" skipped) whose names contain `query` ignoring case, with every
// folder on the way down to them, in the listing order. An empty query gives an
// empty list, unless `all` is set: then it matches every item, and the list holds
// the whole tree (the quick-open switcher's one listing). Fails with
// "Cannot search {root}: not a directory".
Result<std::vector<Entry>> list_dir_filtered(const std::string& root, const std::string& query,
                                             bool all = false);

}  // namespace quiltpad
