#include "fs_cmds/manage.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/sys_error.h"
#include "common/unique_fd.h"
#include "fs_cmds/move_path.h"
#include "fs_cmds/names.h"
#include "fs_cmds/path_parts.h"
#include "fs_cmds/validate_name.h"

namespace quiltpad {
namespace {

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Links followed; any error in finding out counts as "no".
bool is_folder(const std::string& path) {
  struct stat st {};
  return !has_nul(path) && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name rule, then the parent folder: the checks both creations start with.
Status check_new_item(const std::string& parent_dir, const std::string& name) {
  if (auto valid = validate_name(name); !valid.ok()) return valid;
  if (!is_folder(parent_dir)) return Error{name_text(parent_dir) + " is not a directory"};
  return ok_status();
}

}  // namespace

Result<std::string> create_file(const std::string& parent_dir, const std::string& name) {
  if (auto checked = check_new_item(parent_dir, name); !checked.ok()) return Error{checked.error()};
  const std::string final_name = name.find('.') == std::string::npos ? name + ".md" : name;
  const std::string path = join_name(parent_dir, final_name);
  const auto cannot_create = [&](int err) {
    return Error{"Cannot create file " + name_text(path) + ": " + sys_error_text(err)};
  };
  if (has_nul(path)) return cannot_create(EINVAL);

  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return Error{name_text(path) + " already exists"};
  // O_EXCL still refuses a file that appeared since the check.
  const UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd.valid()) return cannot_create(errno);
  return name_text(path);
}

Result<std::string> create_folder(const std::string& parent_dir, const std::string& name) {
  if (auto checked = check_new_item(parent_dir, name); !checked.ok()) return Error{checked.error()};
  const std::string path = join_name(parent_dir, name);
  const int err = has_nul(path) ? EINVAL : (mkdir(path.c_str(), 0777) == 0 ? 0 : errno);
  if (err != 0) return Error{"Cannot create folder " + name_text(path) + ": " + sys_error_text(err)};
  return name_text(path);
}

Status rename_path(const std::string& from, const std::string& new_name) {
  // A new name stays in the item's folder: separators, "." and ".." would move it elsewhere.
  if (auto valid = validate_name(new_name); !valid.ok()) return valid;
  const auto parent = parent_of(from);
  if (!parent) return Error{name_text(from) + " has no parent directory"};
  return move_path(from, join_name(*parent, new_name));
}

Status move_to_dir(const std::string& from, const std::string& dest_dir) {
  const auto name = file_name_of(from);
  if (!name) return Error{name_text(from) + " has no file name"};
  return move_path(from, join_name(dest_dir, *name));
}

Status delete_path(const std::string& path) {
  // GIO would take "" for the working folder; the system knows no item by that name.
  if (path.empty() || has_nul(path)) {
    return Error{"Cannot delete " + name_text(path) + ": " + sys_error_text(path.empty() ? ENOENT : EINVAL)};
  }
  // GIO follows the freedesktop.org Trash specification: the home trash on the home file
  // system, otherwise the trash at the top of the item's own file system, with its info record.
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autoptr(GError) error = nullptr;
  if (g_file_trash(file, nullptr, &error) == FALSE) {
    const std::string reason = error != nullptr ? error->message : "unknown error";
    return Error{"Cannot delete " + name_text(path) + ": " + reason};
  }
  return ok_status();
}

}  // namespace quiltpad
