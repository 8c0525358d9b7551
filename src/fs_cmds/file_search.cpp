#include "fs_cmds/file_search.h"

#include <fcntl.h>

#include <string_view>

#include "fs_cmds/bounded_read.h"
#include "fs_cmds/line_hits.h"
#include "fs_cmds/lower_case.h"
#include "fs_cmds/utf8.h"

namespace quiltpad {

void search_file(const FileToSearch& file, const LineQuery& query, size_t limit, FileBuffers& buffers,
                 std::vector<SearchHit>& hits) {
  if (!read_small_file(AT_FDCWD, file.open_path.c_str(), file.kind, kMaxSearchedFileSize, buffers.content))
    return;
  if (!query.prefilter.may_match(buffers.content)) return;
  std::string_view haystack = buffers.content;
  if (query.case_sensitive) {
    if (!is_utf8(buffers.content)) return;
  } else {
    if (!lower_case_checked(buffers.content, buffers.lowered)) return;
    haystack = buffers.lowered;
  }
  find_line_hits(buffers.content, haystack, query.needle, file.path, limit, hits);
}

}  // namespace quiltpad
