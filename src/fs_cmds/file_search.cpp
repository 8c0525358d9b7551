#include "fs_cmds/file_search.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "fs_cmds/bounded_read.h"
#include "fs_cmds/line_hits.h"
#include "fs_cmds/lower_case.h"
#include "fs_cmds/utf8.h"

namespace quiltpad {
namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether `text` holds the encoded character `c`, scanning for its last byte,
// which tells more than its first.
bool contains_char(std::string_view text, std::string_view c) {
  return contains_anchored(text, c, c.size() - 1);
}

LineQuery::Method method_for(std::string_view needle, bool exact_case) {
  if (exact_case) return LineQuery::Method::exact;
  return is_ascii(needle) ? LineQuery::Method::ascii_fold : LineQuery::Method::lower_case;
}

}  // namespace

LineQuery::LineQuery(std::string text, bool exact_case)
    : needle(std::move(text)), method(method_for(needle, exact_case)) {
  if (method == Method::lower_case) prefilter.emplace(needle, exact_case);
  if (method != Method::ascii_fold) return;
  folded.emplace(needle);
  for (const char32_t c : non_ascii_lowering_to_ascii()) {
    const std::string lowered = lower_case(utf8_of(c));
    if (std::any_of(lowered.begin(), lowered.end(), [&](char b) {
          return static_cast<unsigned char>(b) < 0x80 && needle.find(b) != std::string::npos;
        })) {
      fold_spoilers.push_back(utf8_of(c));
    }
  }
}

void search_file(const FileToSearch& file, const LineQuery& query, size_t limit, FileBuffers& buffers,
                 std::vector<SearchHit>& hits) {
  if (!read_small_file(AT_FDCWD, file.open_path.c_str(), file.kind, kMaxSearchedFileSize, buffers.content))
    return;
  const std::string& content = buffers.content;
  LineQuery::Method method = query.method;
  if (method == LineQuery::Method::ascii_fold &&
      std::any_of(query.fold_spoilers.begin(), query.fold_spoilers.end(),
                  [&](const std::string& spoiler) { return contains_char(content, spoiler); })) {
    method = LineQuery::Method::lower_case;
  }

  std::string_view haystack = content;
  switch (method) {
    case LineQuery::Method::exact:
      break;
    case LineQuery::Method::ascii_fold:
      // An ASCII needle meets only ASCII characters, and each of those has an
      // ASCII lower-case form of its own: the fold finds what lower-casing would.
      // Most files do not hold the needle at all, which the filter tells
      // without making the folded copy.
      if (!query.folded->holds(content)) return;
      fold_ascii(content, buffers.lowered);
      haystack = buffers.lowered;
      break;
    case LineQuery::Method::lower_case:
      if (query.prefilter && !query.prefilter->may_match(content)) return;
      if (!lower_case_checked(content, buffers.lowered)) return;
      haystack = buffers.lowered;
      break;
  }
  const size_t before = hits.size();
  find_line_hits(content, haystack, query.needle, file.path, limit, hits);
  // A file that is not UTF-8 is not searched; checking only files with hits is quicker.
  if (hits.size() > before && method != LineQuery::Method::lower_case && !is_utf8(content))
    hits.resize(before);
}

}  // namespace quiltpad
