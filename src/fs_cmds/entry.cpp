#include "fs_cmds/entry.h"

namespace quiltpad {
namespace {

template <typename Json>
Json entry_json(const Entry& entry) {
  Json json = Json::object();
  json["name"] = entry.name;
  json["path"] = entry.path;
  json["is_dir"] = entry.is_dir;
  return json;
}

}  // namespace

void to_json(nlohmann::json& json, const Entry& entry) { json = entry_json<nlohmann::json>(entry); }
void to_json(nlohmann::ordered_json& json, const Entry& entry) {
  json = entry_json<nlohmann::ordered_json>(entry);
}

}  // namespace quiltpad
