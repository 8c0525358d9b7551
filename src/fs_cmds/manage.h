// Creating, renaming, moving and trashing the items of the notes folder.
#pragma once

#include <string>

#include "common/result.h"

namespace quiltpad {

// Creates an empty file `name` in `parent_dir` (".md" is added to a name without a ".");
// returns its path. Never replaces an existing item.
Result<std::string> create_file(const std::string& parent_dir, const std::string& name);

// Creates the folder `name` in `parent_dir`; returns its path.
Result<std::string> create_folder(const std::string& parent_dir, const std::string& name);

// Moves `from` to `new_name` joined to its parent folder (`new_name` is not checked).
Status rename_path(const std::string& from, const std::string& new_name);

// Moves `from` into the folder `dest_dir`, keeping its name.
Status move_to_dir(const std::string& from, const std::string& dest_dir);

// Moves a file, link or folder to the desktop trash; never deletes permanently.
Status delete_path(const std::string& path);

}  // namespace quiltpad
