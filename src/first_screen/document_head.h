// The beginning of the document the program was started with, read while the
// page loads so that its first screen can be shown before the editor is
// built.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quiltpad {

// Documents above this size are opened only after a question; nothing of
// them is shown before the answer.
inline constexpr std::size_t kHeadDocumentLimit = std::size_t{10} * 1024 * 1024;
// Enough text for several screens of any document.
inline constexpr std::size_t kHeadBytes = std::size_t{32} * 1024;

struct DocumentHead {
  std::string text;       // valid UTF-8, never longer than the limit asked for
  bool complete = false;  // the text is the whole file
};

// Reads at most `limit` bytes from the start of the file at `path`, cut back
// to the last whole character. Nothing when the file cannot be read, is not
// a regular file, is larger than kHeadDocumentLimit or is not UTF-8 text.
std::optional<DocumentHead> read_document_head(const std::string& path, std::size_t limit = kHeadBytes);

}  // namespace quiltpad
