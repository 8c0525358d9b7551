/*
 * Walks a folder tree depth first and collects the entries whose lower-cased name contains the
 * lower-cased query, plus the folders that lead to them. Each recursive call reports whether it
 * appended anything, which is how a folder with a non-matching name still gets listed. Matches
 * gather in one shared FilterWalk and are sorted once, after the walk.
 */
#include "fs_cmds/list_filtered.h"

#include <fcntl.h>

#include "fs_cmds/folder_reader.h"
#include "fs_cmds/lower_case.h"
#include "fs_cmds/names.h"
#include "fs_cmds/sort_order.h"
#include "fs_cmds/walk_limits.h"

namespace quiltpad {
namespace {

struct FilterWalk {
  std::string query;  // lower-cased
  std::vector<Entry> found;
};

// Appends the matches inside the folder `name` of the open folder `parent_fd`,
// whose text path is `path`; each folder after the matches inside it. True when
// anything was appended.
bool collect_filtered(FilterWalk& walk, int parent_fd, const char* name, const std::string& path, int depth) {
  // A folder past the limit is not opened, but the caller still lists it if its own name matches.
  if (depth > kMaxWalkDepth) return false;
  FolderReader folder(parent_fd, name, /*follow_link=*/depth == 0);
  if (!folder.is_open()) return false;

  bool appended = false;
  FolderReader::Item item;
  while (folder.next(item)) {
    if (is_skipped_name(item.name)) continue;
    const EntryKind kind = folder.kind(item);
    if (kind == EntryKind::unknown) continue;
    std::string text = name_text(item.name);
    const bool match = lower_case(text).find(walk.query) != std::string::npos;
    if (kind == EntryKind::folder) {
      std::string child = join_path(path, text);
      // Opening uses the raw name, since the text form may differ from the bytes on disk.
      const bool inside = collect_filtered(walk, folder.fd(), item.name.data(), child, depth + 1);
      if (inside || match) {
        walk.found.push_back({std::move(text), std::move(child), true});
        appended = true;
      }
    } else if (match) {
      std::string child = join_path(path, text);
      walk.found.push_back({std::move(text), std::move(child), false});
      appended = true;
    }
  }
  return appended;
}

}  // namespace

Result<std::vector<Entry>> list_dir_filtered(const std::string& root, const std::string& query, bool all) {
  if (!is_existing_folder(root))
    return Error{"Cannot search " + root + ": not a directory", ErrorKind::not_a_directory};
  FilterWalk walk;
  walk.query = lower_case(query);
  // Past this point an empty query matches every name, because finding an empty string gives
  // position 0.
  if (walk.query.empty() && !all) return std::vector<Entry>{};
  collect_filtered(walk, AT_FDCWD, root.c_str(), root, 0);
  sort_entries(walk.found);
  return std::move(walk.found);
}

}  // namespace quiltpad
