// The records the folder search answers with.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace quiltpad {

// The most hits one search returns.
inline constexpr size_t kMaxSearchHits = 500;

// One matching line.
struct SearchHit {
  std::string path;      // the file's path, as valid UTF-8
  uint64_t line_no = 0;  // counting from 1
  std::string line;      // the line as stored, without its line ending
};

struct SearchResult {
  std::vector<SearchHit> hits;  // in the order the walk found them
  bool truncated = false;       // the hit limit was reached
};

// {"path", "line_no", "line"} and {"hits", "truncated"}, in that order.
void to_json(nlohmann::ordered_json& json, const SearchHit& hit);
void to_json(nlohmann::ordered_json& json, const SearchResult& result);

}  // namespace quiltpad
