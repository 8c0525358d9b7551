// Helpers for feeding the command table hostile input: a scratch folder, a command run in a
// child process under a watchdog, and a small tmpfs for a second file system.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch/command_table.h"
#include "common/scratch.h"  // exists()

namespace quiltpad::test {

// A fresh folder (mode 0755) under `base`, removed with everything in it at the end, however
// deep (paths longer than PATH_MAX included).
class Scratch {
 public:
  explicit Scratch(const std::string& base = "/tmp");
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

void write_bytes(const std::string& path, std::string_view bytes);
std::string read_bytes(const std::string& path);
std::vector<std::string> names_in(const std::string& folder);  // sorted

// How a command run in a child process ended. Long answers come back as their length, a
// digest and their beginning, so that 50 MB texts need not travel between the processes.
struct Outcome {
  enum Kind { answered, hung, crashed } kind = crashed;
  bool ok = false;
  std::string text;   // the result as the shell would send it (JSON text), or the failure text
  bool whole = true;  // false when `text` holds only the beginning of a long answer
  size_t size = 0;
  uint64_t digest = 0;
  int signal = 0;  // for crashed

  // The whole answer is `expected`, byte for byte.
  bool is(std::string_view expected) const;
};

uint64_t digest_of(std::string_view bytes);
std::string describe(const Outcome& outcome);

// Runs the command `name` through the real dispatcher in a forked child that is killed after
// `seconds`; `setup` runs in the child first.
Outcome run_guarded(std::string_view name, const nlohmann::ordered_json& args,
                    const CommandContext& context = {}, unsigned seconds = 10,
                    const std::function<void()>& setup = {});

// A small tmpfs mounted on a new folder; `mounted()` is false where mounting is not allowed.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& mount_point, const char* size);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string mount_point_;
  bool mounted_ = false;
};

}  // namespace quiltpad::test
