// One child of a folder, as the listings return it.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace quiltpad {

struct Entry {
  std::string name;     // the last path component, as valid UTF-8
  std::string path;     // the listed folder joined with the name by one "/"
  bool is_dir = false;  // a real folder; a symbolic link never is one here
};

// {"name", "path", "is_dir"}, in that order.
void to_json(nlohmann::ordered_json& json, const Entry& entry);

}  // namespace quiltpad
