// Reading a small regular file whole, without ever waiting on a special file.
#pragma once

#include <cstddef>
#include <string>

#include "fs_cmds/folder_reader.h"

namespace quiltpad {

// Replaces `out` by the content of the entry `name` of the open folder `dir_fd`,
// `kind` being what the folder listing said it is. A symbolic link is followed.
// False (nothing read) unless the file, or the link's target, is a regular file of
// at most `limit` bytes; pipes, devices and sockets are never opened for reading.
bool read_small_file(int dir_fd, const char* name, EntryKind kind, size_t limit, std::string& out);

}  // namespace quiltpad
