#include "fs_cmds/line_hits.h"

#include <algorithm>
#include <cstring>

namespace quiltpad {
namespace {

// Position of the next line feed at or after `from`, or the text's size.
size_t line_end(std::string_view text, size_t from) {
  const void* lf = std::memchr(text.data() + from, '\n', text.size() - from);
  return lf == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(lf) - text.data());
}

// Position of the first occurrence of `needle` at or after `from`, or npos.
// memmem is much faster than a first-byte scan when that byte is common, as
// the lead bytes of Cyrillic letters are.
size_t find_from(std::string_view haystack, std::string_view needle, size_t from) {
  const void* at = memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
  return at == nullptr ? std::string_view::npos
                       : static_cast<size_t>(static_cast<const char*>(at) - haystack.data());
}

// `end` moved back over a carriage return that precedes a line feed.
size_t content_end(std::string_view text, size_t start, size_t end) {
  if (end < text.size() && end > start && text[end - 1] == '\r') return end - 1;
  return end;
}

// Walks `text` line by line, following the line numbers the haystack gives.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  // The line numbered `line_no` (never before the current one).
  std::string_view line(uint64_t line_no) {
    for (; current_ < line_no; ++current_) start_ = line_end(text_, start_) + 1;
    return text_.substr(start_, content_end(text_, start_, line_end(text_, start_)) - start_);
  }

 private:
  std::string_view text_;
  uint64_t current_ = 1;
  size_t start_ = 0;
};

}  // namespace

void find_line_hits(std::string_view text, std::string_view haystack, std::string_view needle,
                    const std::string& path, size_t limit, std::vector<SearchHit>& hits) {
  LineCursor original(text);
  uint64_t line_no = 1;
  size_t start = 0;  // of line `line_no` in the haystack
  while (hits.size() < limit && start < haystack.size()) {
    const size_t found = find_from(haystack, needle, start);
    if (found == std::string_view::npos) return;
    // Move to the line that holds the occurrence.
    const auto from = haystack.begin() + static_cast<std::ptrdiff_t>(start);
    const auto to = haystack.begin() + static_cast<std::ptrdiff_t>(found);
    const auto skipped = static_cast<uint64_t>(std::count(from, to, '\n'));
    if (skipped > 0) {
      line_no += skipped;
      const void* last_lf = memrchr(haystack.data() + start, '\n', found - start);
      start = static_cast<size_t>(static_cast<const char*>(last_lf) - haystack.data()) + 1;
    }
    const size_t end = line_end(haystack, found);
    // An occurrence reaching past the line's content (the query holds a line
    // break) leaves this line without a hit: any later one would reach past too.
    if (found + needle.size() <= content_end(haystack, start, end)) {
      hits.push_back({path, line_no, std::string(original.line(line_no))});
    }
    start = end + 1;
    ++line_no;
  }
}

}  // namespace quiltpad
