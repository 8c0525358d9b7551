// Quick tests that rule out files which cannot hold a match, before the
// costlier checking and lower-casing of their text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quiltpad {

// Whether `text` holds `part` (not empty), scanning with memchr for the byte
// `part[anchor]` and comparing the rest where it occurs: far quicker than a
// general substring search when that byte is rare in the text.
bool contains_anchored(std::string_view text, std::string_view part, size_t anchor);

class QueryPrefilter {
 public:
  // `needle` is what the lines are searched for: the lower-cased query when
  // case is ignored, the query itself otherwise. It must not be empty.
  QueryPrefilter(std::string_view needle, bool case_sensitive);

  // False only when no line of `content` can contain the needle.
  [[nodiscard]] bool may_match(std::string_view content) const;

 private:
  struct Sign {
    std::string bytes;
    size_t anchor;  // the byte to scan for: the last one of the rarer character
  };

  void add_sign(const std::u32string& chars);

  // A file that can match holds at least one of these byte strings.
  std::vector<Sign> signs_;
};

// An exact test for an ASCII needle in text whose A-Z count as a-z.
class FoldedNeedleFilter {
 public:
  // `needle`: ASCII without A-Z, not empty.
  explicit FoldedNeedleFilter(std::string needle);

  // True exactly when `text`, with A-Z read as a-z, contains the needle.
  [[nodiscard]] bool holds(std::string_view text) const;

 private:
  bool holds_at(std::string_view text, size_t start) const;

  std::string needle_;
  size_t anchor_ = 0;  // the needle's rarest byte, which the scan looks for
  char lower_ = 0;     // that byte as it is,
  char upper_ = 0;     // and as a capital (the same byte when it is no letter)
};

}  // namespace quiltpad
