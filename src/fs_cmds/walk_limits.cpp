/*
 * Tests for a folder with stat, so a failed call reads as false.
 */
#include "fs_cmds/walk_limits.h"

#include <sys/stat.h>

namespace quiltpad {

bool is_existing_folder(const std::string& path) {
  // c_str() would stop at the NUL and test a shorter path.
  if (path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace quiltpad
