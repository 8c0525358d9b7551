// The folder search's line splitter against a plain line-by-line reference, on arbitrary
// text and needles, for both the case-sensitive and the lower-cased haystack.
//
// Input layout: byte 0 the needle's length (1 to 16), byte 1 the flags (bit 0: ignore case),
// byte 2 the hit limit (1 to 256), then the needle, then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fs_cmds/line_hits.h"
#include "fs_cmds/lower_case.h"
#include "fs_cmds/utf8.h"

namespace {

// Lines end at a line feed, a carriage return right before it not counting; a last line
// without a line feed counts when it is not empty.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    size_t end = lf;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t needle_size = 1 + data[0] % 16;
  const bool ignore_case = (data[1] & 1) != 0;
  const size_t limit = 1 + data[2];
  if (size < 3 + needle_size) return 0;
  const std::string_view raw_needle(reinterpret_cast<const char*>(data) + 3, needle_size);
  const std::string_view text(reinterpret_cast<const char*>(data) + 3 + needle_size, size - 3 - needle_size);

  // As the search prepares them: a text that is not UTF-8 is never searched.
  std::string lowered;
  std::string_view haystack = text;
  std::string needle(raw_needle);
  if (ignore_case) {
    if (!quiltpad::lower_case_checked(text, lowered)) return 0;
    haystack = lowered;
    needle = quiltpad::lower_case(raw_needle);
    if (needle.empty()) return 0;
  } else if (!quiltpad::is_utf8(text)) {
    return 0;
  }

  std::vector<quiltpad::SearchHit> hits;
  quiltpad::find_line_hits(text, haystack, needle, "p", limit, hits);

  const auto text_lines = split_lines(text);
  const auto haystack_lines = split_lines(haystack);
  if (text_lines.size() != haystack_lines.size()) std::abort();  // lower-casing keeps line feeds
  std::vector<quiltpad::SearchHit> expected;
  for (size_t i = 0; i < haystack_lines.size() && expected.size() < limit; ++i) {
    if (haystack_lines[i].find(needle) != std::string_view::npos) {
      expected.push_back({"p", i + 1, std::string(text_lines[i])});
    }
  }
  if (hits.size() != expected.size()) std::abort();
  for (size_t i = 0; i < hits.size(); ++i) {
    if (hits[i].path != "p" || hits[i].line_no != expected[i].line_no || hits[i].line != expected[i].line) {
      std::abort();
    }
  }
  return 0;
}
