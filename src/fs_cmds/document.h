// Reading and writing a whole text document.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "common/result.h"

namespace quiltpad {

struct FileMeta {
  std::string content;
  uint64_t modified = 0;  // whole seconds since 1970-01-01 UTC
};

void to_json(nlohmann::ordered_json& json, const FileMeta& meta);

// The file's text (valid UTF-8, bytes as stored) and its modification time. Only regular
// files are read (links followed): a pipe, socket or device fails at once.
Result<FileMeta> read_file_meta(const std::string& path);

// The file's text alone.
Result<std::string> open_file(const std::string& path);

// Replaces the file's content; never leaves a half-written file behind.
Status save_file(const std::string& path, const std::string& content);

}  // namespace quiltpad
