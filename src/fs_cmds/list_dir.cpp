/*
 * Reads one folder, following it if it is a link, and turns its visible entries into a sorted
 * list. Each raw name becomes text before it is joined to the folder's path, and a failed open
 * ends in an error built from its errno.
 */
#include "fs_cmds/list_dir.h"

#include <fcntl.h>

#include <cerrno>

#include "common/sys_error.h"
#include "fs_cmds/folder_reader.h"
#include "fs_cmds/names.h"
#include "fs_cmds/sort_order.h"

namespace quiltpad {

Result<std::vector<Entry>> list_dir(const std::string& path) {
  // A NUL would cut the path short and name another folder.
  if (path.find('\0') != std::string::npos) return system_error("Cannot list " + path + ": ", EINVAL);
  FolderReader folder(AT_FDCWD, path.c_str(), /*follow_link=*/true);
  if (!folder.is_open()) return system_error("Cannot list " + path + ": ", folder.open_error());

  std::vector<Entry> entries;
  FolderReader::Item item;
  while (folder.next(item)) {
    if (is_hidden_name(item.name)) continue;
    const EntryKind kind = folder.kind(item);
    if (kind == EntryKind::unknown) continue;
    std::string name = name_text(item.name);
    std::string child = join_path(path, name);
    // A link to a folder gets false here, since kind() does not follow links.
    entries.push_back({std::move(name), std::move(child), kind == EntryKind::folder});
  }
  sort_entries(entries);
  return entries;
}

}  // namespace quiltpad
