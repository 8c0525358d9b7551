// A temporary folder tree of real files for the listing and search tests.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace quiltpad::testing {

class ListingTree {
 public:
  ListingTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quiltpad-listing-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
    chmod(root_.c_str(), 0755);  // reachable by the unprivileged runs
  }
  ~ListingTree() {
    for (const std::string& path : locked_) chmod(path.c_str(), 0700);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ListingTree(const ListingTree&) = delete;
  ListingTree& operator=(const ListingTree&) = delete;

  [[nodiscard]] const std::string& root() const { return root_; }
  // The absolute path of `relative` (raw bytes, "/" separated).
  [[nodiscard]] std::string path(std::string_view relative) const {
    return root_ + "/" + std::string(relative);
  }

  // Creates the file with its parent folders (modes 0644 and 0755).
  void file(std::string_view relative, std::string_view content = "") const {
    const std::string full = path(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << content;
  }
  void folder(std::string_view relative) const { std::filesystem::create_directories(path(relative)); }
  void link(std::string_view relative, const std::string& target) const {
    ASSERT_EQ(symlink(target.c_str(), path(relative).c_str()), 0);
  }
  void fifo(std::string_view relative) const { ASSERT_EQ(mkfifo(path(relative).c_str(), 0600), 0); }
  // Takes away every permission on the folder (restored before removal).
  void lock(std::string_view relative) {
    locked_.push_back(path(relative));
    chmod(locked_.back().c_str(), 0);
  }

  // The names of a folder's entries in the order the system returns them.
  [[nodiscard]] std::vector<std::string> system_order(std::string_view relative = "") const {
    std::vector<std::string> names;
    DIR* dir = opendir(relative.empty() ? root_.c_str() : path(relative).c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
  }

 private:
  std::string root_;
  std::vector<std::string> locked_;
};

// Permission checks do not hold back the superuser.
inline bool permissions_apply() { return geteuid() != 0; }

}  // namespace quiltpad::testing
