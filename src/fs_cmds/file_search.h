// Searching the lines of one Markdown file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fs_cmds/folder_reader.h"
#include "fs_cmds/query_prefilter.h"
#include "fs_cmds/search_hit.h"

namespace quiltpad {

// The largest file the folder search reads.
inline constexpr size_t kMaxSearchedFileSize = size_t{2} * 1024 * 1024;

// One file found by the walk.
struct FileToSearch {
  std::string open_path;  // raw bytes, for opening
  std::string path;       // as valid UTF-8, for the hits
  EntryKind kind = EntryKind::regular;
};

// What a search looks for.
struct LineQuery {
  // `text`: the query lower-cased, or as given for a case-sensitive search.
  LineQuery(std::string text, bool exact_case)
      : needle(std::move(text)), case_sensitive(exact_case), prefilter(needle, exact_case) {}

  std::string needle;
  bool case_sensitive;
  QueryPrefilter prefilter;
};

// Reusable buffers, one set per thread.
struct FileBuffers {
  std::string content;
  std::string lowered;
};

// Appends the file's matching lines to `hits`, stopping when it holds `limit`.
// Files that cannot be read, are larger than kMaxSearchedFileSize or are not
// valid UTF-8 add nothing.
void search_file(const FileToSearch& file, const LineQuery& query, size_t limit, FileBuffers& buffers,
                 std::vector<SearchHit>& hits);

}  // namespace quiltpad
