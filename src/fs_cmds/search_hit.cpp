#include "fs_cmds/search_hit.h"

namespace quiltpad {
namespace {

template <typename Json>
Json hit_json(const SearchHit& hit) {
  Json json = Json::object();
  json["path"] = hit.path;
  json["line_no"] = hit.line_no;
  json["line"] = hit.line;
  return json;
}

template <typename Json>
Json result_json(const SearchResult& result) {
  Json json = Json::object();
  json["hits"] = result.hits;
  json["truncated"] = result.truncated;
  return json;
}

}  // namespace

void to_json(nlohmann::json& json, const SearchHit& hit) { json = hit_json<nlohmann::json>(hit); }
void to_json(nlohmann::ordered_json& json, const SearchHit& hit) {
  json = hit_json<nlohmann::ordered_json>(hit);
}
void to_json(nlohmann::json& json, const SearchResult& result) { json = result_json<nlohmann::json>(result); }
void to_json(nlohmann::ordered_json& json, const SearchResult& result) {
  json = result_json<nlohmann::ordered_json>(result);
}

}  // namespace quiltpad
