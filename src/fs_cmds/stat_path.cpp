/*
 * Turns one stat call into a size and a folder flag, or into an error built from errno.
 */
#include "fs_cmds/stat_path.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/sys_error.h"

namespace quiltpad {

void to_json(nlohmann::ordered_json& json, const PathStat& stat) {
  json = nlohmann::ordered_json{{"size", stat.size}, {"is_dir", stat.is_dir}};
}

Result<PathStat> stat_path(const std::string& path) {
  struct stat st {};
  // c_str() would end at an embedded NUL and name a shorter path, so that fails as EINVAL first.
  const int err = path.find('\0') != std::string::npos ? EINVAL : stat(path.c_str(), &st) == 0 ? 0 : errno;
  if (err != 0) return system_error("Cannot stat " + path + ": ", err);
  return PathStat{static_cast<uint64_t>(st.st_size), S_ISDIR(st.st_mode)};
}

}  // namespace quiltpad
