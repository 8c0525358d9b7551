/*
 * Serializes an Entry as a JSON object whose keys keep insertion order.
 */
#include "fs_cmds/entry.h"

namespace quiltpad {

void to_json(nlohmann::ordered_json& json, const Entry& entry) {
  json = nlohmann::ordered_json{{"name", entry.name}, {"path", entry.path}, {"is_dir", entry.is_dir}};
}

}  // namespace quiltpad
