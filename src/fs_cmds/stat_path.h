// The size and kind of whatever a path names.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "common/result.h"

namespace quiltpad {

struct PathStat {
  uint64_t size = 0;
  bool is_dir = false;
};

// Keys in this order: size, is_dir.
void to_json(nlohmann::ordered_json& json, const PathStat& stat);

// Links followed; fails with "Cannot stat {path}: {error}".
Result<PathStat> stat_path(const std::string& path);

}  // namespace quiltpad
