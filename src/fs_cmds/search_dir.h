// Searching the text of every Markdown file below a folder.
#pragma once

#include <string>

#include "common/result.h"
#include "fs_cmds/search_hit.h"

namespace quiltpad {

// The lines containing `query` in the ".md" and ".markdown" files (any case) of
// at most 2 MiB below `root`, down to 12 folder levels, hidden items and
// "node_modules" skipped; folders in the system's order, depth first, lines in
// order, one hit per line, stopping at 500 hits. Ignoring case compares the
// lower-case forms. An empty query finds nothing. Fails with
// "Cannot search {root}: not a directory".
Result<SearchResult> search_dir(const std::string& root, const std::string& query, bool case_sensitive);

}  // namespace quiltpad
