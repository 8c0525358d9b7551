// Copying a file or a whole folder tree, for moves the system cannot do by renaming.
#pragma once

#include <string>

namespace quiltpad {

// Copies `source` to `destination` and returns 0, or the errno of the first failure (what was
// copied so far stays). A file (links followed) gets its content and permission bits; the
// destination file is created or replaced. A folder is created with any missing parents
// (0777 less the umask; an existing folder is accepted) and filled entry by entry: subfolders
// the same way, everything else as a file, so a link to a folder ends the copy, and so does a
// pipe, socket or device (EINVAL), whose content may never end.
int copy_recursive(const std::string& source, const std::string& destination);

}  // namespace quiltpad
