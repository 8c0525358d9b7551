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
  if (!is_folder(parent_dir))
    return Error{name_text(parent_dir) + " is not a directory", ErrorKind::not_a_directory};
  return ok_status();
}

}  // namespace

Result<std::string> create_file(const std::string& parent_dir, const std::string& name) {
  if (auto checked = check_new_item(parent_dir, name); !checked.ok()) return checked.failure();
  const std::string final_name = name.find('.') == std::string::npos ? name + ".md" : name;
  const std::string path = join_name(parent_dir, final_name);
  const auto cannot_create = [&](int err) {
    return system_error("Cannot create file " + name_text(path) + ": ", err);
  };
  if (has_nul(path)) return cannot_create(EINVAL);

  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return Error{name_text(path) + " already exists", ErrorKind::exists};
  // O_EXCL still refuses a file that appeared since the check.
  const UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd.valid()) return cannot_create(errno);
  return name_text(path);
}

Result<std::string> create_folder(const std::string& parent_dir, const std::string& name) {
  if (auto checked = check_new_item(parent_dir, name); !checked.ok()) return checked.failure();
  const std::string path = join_name(parent_dir, name);
  const int err = has_nul(path) ? EINVAL : (mkdir(path.c_str(), 0777) == 0 ? 0 : errno);
  if (err != 0) return system_error("Cannot create folder " + name_text(path) + ": ", err);
  return name_text(path);
}

Status rename_path(const std::string& from, const std::string& new_name) {
  // A new name stays in the item's folder: separators, "." and ".." would move it elsewhere.
  if (auto valid = validate_name(new_name); !valid.ok()) return valid;
  const auto parent = parent_of(from);
  if (!parent) return Error{name_text(from) + " has no parent directory", ErrorKind::invalid_input};
  return move_path(from, join_name(*parent, new_name));
}

Status move_to_dir(const std::string& from, const std::string& dest_dir) {
  const auto name = file_name_of(from);
  if (!name) return Error{name_text(from) + " has no file name", ErrorKind::invalid_input};
  return move_path(from, join_name(dest_dir, *name));
}

namespace {

ErrorKind trash_error_kind(const GError* error) {
  if (error == nullptr || error->domain != G_IO_ERROR) return ErrorKind::other;
  switch (error->code) {
    case G_IO_ERROR_NOT_FOUND:
      return ErrorKind::not_found;
    case G_IO_ERROR_PERMISSION_DENIED:
      return ErrorKind::denied;
    case G_IO_ERROR_READ_ONLY:
      return ErrorKind::read_only;
    case G_IO_ERROR_NO_SPACE:
      return ErrorKind::no_space;
    default:
      return ErrorKind::other;
  }
}

}  // namespace

Status delete_path(const std::string& path) {
  // GIO would take "" for the working folder; the system knows no item by that name.
  if (path.empty() || has_nul(path)) {
    return system_error("Cannot delete " + name_text(path) + ": ", path.empty() ? ENOENT : EINVAL);
  }
  // GIO follows the freedesktop.org Trash specification: the home trash on the home file
  // system, otherwise the trash at the top of the item's own file system, with its info record.
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autoptr(GError) error = nullptr;
  if (g_file_trash(file, nullptr, &error) == FALSE) {
    const std::string reason = error != nullptr ? error->message : "unknown error";
    return Error{"Cannot delete " + name_text(path) + ": " + reason, trash_error_kind(error)};
  }
  return ok_status();
}

}  // namespace quiltpad
