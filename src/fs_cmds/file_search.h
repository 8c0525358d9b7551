// Searching the lines of one Markdown file.
#pragma once

#include <optional>
#include <string>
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

// What a search looks for, and how each file is best searched for it.
struct LineQuery {
  // `text`: the query lower-cased, or as given for a case-sensitive search.
  LineQuery(std::string text, bool exact_case);

  enum class Method {
    exact,       // the bytes as they are
    ascii_fold,  // an ASCII needle: folding A-Z is enough, unless `fold_spoilers` occur
    lower_case,  // the full lower-case forms
  };

  std::string needle;
  Method method;
  // Characters beyond ASCII whose lower-case forms hold letters of an ASCII needle.
  std::vector<std::string> fold_spoilers;
  std::optional<QueryPrefilter> prefilter;   // for lower_case
  std::optional<FoldedNeedleFilter> folded;  // for ascii_fold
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
