// Finding the lines of one file's text that contain a query.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fs_cmds/search_hit.h"

namespace quiltpad {

// Appends a hit for every line of `text` that contains `needle`, in line order,
// until `hits` holds `limit` entries. Lines end at a line feed, a carriage return
// right before it not being part of the line. `haystack` is where `needle` is
// looked for: `text` itself, or its lower-cased form (which has the same line
// feeds). `needle` must not be empty.
void find_line_hits(std::string_view text, std::string_view haystack, std::string_view needle,
                    const std::string& path, size_t limit, std::vector<SearchHit>& hits);

}  // namespace quiltpad
