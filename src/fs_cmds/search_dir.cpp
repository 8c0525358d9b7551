#include "fs_cmds/search_dir.h"

#include <fcntl.h>
#include <glib.h>
#include <sched.h>

#include <algorithm>
#include <string_view>

#include "fs_cmds/folder_reader.h"
#include "fs_cmds/lower_case.h"
#include "fs_cmds/names.h"
#include "fs_cmds/ordered_search.h"
#include "fs_cmds/walk_limits.h"

namespace quiltpad {
namespace {

// Threads reading files besides the walking one, at most one fewer than the
// processors; past a dozen in all the walk itself sets the pace.
constexpr unsigned kMaxHelperThreads = 11;

// The processors this thread may run on (fewer than the machine has when the
// program is pinned to some of them).
unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, g_get_num_processors());
}

bool is_markdown_name(std::string_view name) {
  const std::string lowered = lower_case(name);
  const std::string_view view = lowered;
  return view.ends_with(".md") || view.ends_with(".markdown");
}

// Walks the folder `name` of the open folder `parent_fd`, handing each Markdown
// file to `search` in walk order. `open_path` and `path` are the folder's raw and
// text paths. False once the search wants no more files.
bool walk(OrderedSearch& search, int parent_fd, const char* name, const std::string& open_path,
          const std::string& path, int depth) {
  if (depth > kMaxWalkDepth) return true;
  FolderReader folder(parent_fd, name, /*follow_link=*/depth == 0);
  if (!folder.is_open()) return true;

  FolderReader::Item item;
  while (folder.next(item)) {
    if (is_skipped_name(item.name)) continue;
    const EntryKind kind = folder.kind(item);
    if (kind == EntryKind::unknown) continue;
    const std::string text = name_text(item.name);
    if (kind == EntryKind::folder) {
      if (!walk(search, folder.fd(), item.name.data(), join_path(open_path, item.name), join_path(path, text),
                depth + 1)) {
        return false;
      }
    } else if (is_markdown_name(text)) {
      if (!search.add({join_path(open_path, item.name), join_path(path, text), kind})) return false;
    }
  }
  return true;
}

}  // namespace

Result<SearchResult> search_dir(const std::string& root, const std::string& query, bool case_sensitive) {
  if (!is_existing_folder(root))
    return Error{"Cannot search " + root + ": not a directory", ErrorKind::not_a_directory};
  SearchResult result;
  if (query.empty()) return result;
  const unsigned helpers = std::min(kMaxHelperThreads, usable_processors() - 1);
  OrderedSearch search({case_sensitive ? query : lower_case(query), case_sensitive}, kMaxSearchHits, helpers);
  walk(search, AT_FDCWD, root.c_str(), root, root, 0);
  result.hits = search.finish();
  result.truncated = result.hits.size() == kMaxSearchHits;
  return result;
}

}  // namespace quiltpad
