// The order every listing is shown in.
#pragma once

#include <vector>

#include "fs_cmds/entry.h"

namespace quiltpad {

// Folders first, then by the names' lower-case forms compared byte by byte;
// entries with equal keys keep their order.
void sort_entries(std::vector<Entry>& entries);

}  // namespace quiltpad
