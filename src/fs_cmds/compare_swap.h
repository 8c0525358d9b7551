// The check of a save that must not overwrite a change made by another program.
#pragma once

#include <optional>
#include <string>

#include "common/unique_fd.h"
#include "fs_cmds/replace_file.h"
#include "fs_cmds/stamp.h"

namespace quiltpad {

// Returned by the check, and by the save it stops: the file is not the one expected. Not an errno.
constexpr int kFileChanged = -2;

// Lets a save replace the file only while its bytes are those `expected` describes (a missing file
// may be written: it overwrites nobody). The file is locked from the last look until the save ends,
// for the programs that honour such locks; others are caught by looking at the file at the last
// moment, and where names can be swapped, once more right after the swap.
class SwapCheck final : public ReplaceCheck {
 public:
  explicit SwapCheck(Stamp expected) : expected_(std::move(expected)) {}
  ~SwapCheck() override;
  SwapCheck(const SwapCheck&) = delete;
  SwapCheck& operator=(const SwapCheck&) = delete;

  int before_replace(const std::string& target) override;
  int after_swap(const std::string& displaced) override;

  // After kFileChanged: what the file held then, or nothing when it was gone.
  const std::optional<Stamp>& found() const { return found_; }

 private:
  void unlock();

  Stamp expected_;
  UniqueFd locked_fd_;
  std::string seen_;  // the bytes of the last look, which the displaced file is compared with
  std::optional<Stamp> found_;
};

}  // namespace quiltpad
