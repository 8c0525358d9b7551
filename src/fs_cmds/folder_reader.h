// Reading one folder's entries in the order the system returns them.
#pragma once

#include <dirent.h>

#include <string_view>

#include "common/unique_fd.h"

namespace quiltpad {

// What an entry is, asked without following a symbolic link; `unknown` when the
// system cannot tell (the entry vanished, no permission).
enum class EntryKind { folder, regular, symlink, other, unknown };

class FolderReader {
 public:
  // Opens the folder `name`, relative to the open folder `dir_fd` (or AT_FDCWD).
  // A symbolic link is followed only when `follow_link` is set.
  FolderReader(int dir_fd, const char* name, bool follow_link);
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  [[nodiscard]] bool is_open() const { return dir_.valid(); }
  // The errno of a failed open.
  [[nodiscard]] int open_error() const { return open_error_; }
  // The open folder, for opening its entries relative to it.
  [[nodiscard]] int fd() const;

  struct Item {
    std::string_view name;  // raw bytes; valid until the next call of next()
    unsigned char type = DT_UNKNOWN;
  };

  // The next entry other than "." and "..": false at the end, and when reading
  // fails (the rest of the folder is then given up).
  bool next(Item& item);

  [[nodiscard]] EntryKind kind(const Item& item) const;

 private:
  UniqueDir dir_;
  int open_error_ = 0;
};

}  // namespace quiltpad
