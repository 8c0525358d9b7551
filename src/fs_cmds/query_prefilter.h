// A quick test that rules out files which cannot hold a match, before the
// costlier checking and lower-casing of their text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quiltpad {

class QueryPrefilter {
 public:
  // `needle` is what the lines are searched for: the lower-cased query when
  // case is ignored, the query itself otherwise. It must not be empty.
  QueryPrefilter(std::string_view needle, bool case_sensitive);

  // False only when no line of `content` can contain the needle.
  [[nodiscard]] bool may_match(std::string_view content) const;

 private:
  // A file that can match holds at least one of these byte strings.
  std::vector<std::string> signs_;
};

}  // namespace quiltpad
