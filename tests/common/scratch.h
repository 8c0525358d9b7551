// Temporary folders and small file helpers shared by the host tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quiltpad::test {

// A fresh folder (mode 0755) under `base`, removed with everything in it at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& base = "/tmp");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);  // without following a final symbolic link

// The names in a folder, sorted.
std::vector<std::string> entries(const std::string& folder);

// Runs `body` in a child process as the user "nobody" when the tests run as root (root ignores
// permission bits), as the current user otherwise; returns its exit status.
int run_unprivileged(const std::function<int()>& body);
constexpr unsigned kNobody = 65534;

}  // namespace quiltpad::test
