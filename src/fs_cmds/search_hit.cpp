/*
 * Turns search hits and a whole result into JSON objects; the result's list is converted through
 * the single-hit overload.
 */
#include "fs_cmds/search_hit.h"

namespace quiltpad {

void to_json(nlohmann::ordered_json& json, const SearchHit& hit) {
  json = nlohmann::ordered_json{{"path", hit.path}, {"line_no", hit.line_no}, {"line", hit.line}};
}

void to_json(nlohmann::ordered_json& json, const SearchResult& result) {
  json = nlohmann::ordered_json{{"hits", result.hits}, {"truncated", result.truncated}};
}

}  // namespace quiltpad
