// Converting the page's Markdown to another format with pandoc.
#pragma once

#include <string>

#include "common/result.h"

namespace quiltpad {

// Writes `markdown` to a temporary file, runs the pandoc shipped beside
// `executable_path` on it and waits for it. Answers `out_path` unchanged when
// pandoc ends with status 0, else pandoc's error output. The temporary file is
// gone when this returns. Blocks: meant for a worker thread.
Result<std::string> export_pandoc(const std::string& markdown, const std::string& format,
                                  const std::string& out_path, const std::string& executable_path);

}  // namespace quiltpad
