// The temporary Markdown file one conversion reads.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace quiltpad {

// A fresh "quiltpad-export….md" in TMPDIR (or /tmp), created exclusively so
// that nothing already there, a symbolic link included, is ever opened. The
// file is removed when the object goes away.
class TempMarkdown {
 public:
  // Creates the file and writes `markdown` into it; the error is the system's.
  static Result<TempMarkdown> create(std::string_view markdown);

  TempMarkdown(TempMarkdown&& other) noexcept;
  TempMarkdown& operator=(TempMarkdown&&) = delete;
  TempMarkdown(const TempMarkdown&) = delete;
  TempMarkdown& operator=(const TempMarkdown&) = delete;
  ~TempMarkdown();

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  explicit TempMarkdown(std::string path) : path_(std::move(path)) {}

  std::string path_;  // empty once moved from
};

// The folder temporary files go to: TMPDIR when set and not empty, else "/tmp".
std::string temp_folder();

}  // namespace quiltpad
