// Converting the page's Markdown to another format with pandoc.
#pragma once

#include <string>

#include "common/result.h"

namespace quiltpad {

// Whether `format` is one of the conversions the page offers: docx, odt, rtf.
bool offered_export_format(const std::string& format);

// Writes `markdown` to a temporary file, runs the pandoc shipped beside
// `executable_path` on it and waits for it. Answers `out_path` unchanged when
// pandoc ends with status 0, else pandoc's error output. pandoc neither
// fetches nor reads a picture itself: a document with pictures is first read
// by pandoc in its sandbox, its local picture files (found beside
// `document_path` when relative; none when it is empty) are put in as data:
// addresses and other pictures become links. The temporary file is gone when
// this returns. Blocks: meant for a worker thread.
Result<std::string> export_pandoc(const std::string& markdown, const std::string& format,
                                  const std::string& out_path, const std::string& executable_path,
                                  const std::string& document_path = {});

}  // namespace quiltpad
