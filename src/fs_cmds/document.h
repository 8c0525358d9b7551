// Reading and writing a whole text document.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "fs_cmds/replace_file.h"
#include "fs_cmds/stamp.h"

namespace quiltpad {

struct FileMeta {
  std::string content;
  uint64_t modified = 0;  // whole seconds since 1970-01-01 UTC
  uint64_t size = 0;      // of `content`, in bytes
  std::string mtime_ns;   // the modification time to the nanosecond
  std::string hash;       // SHA-256 of `content`
};

void to_json(nlohmann::ordered_json& json, const FileMeta& meta);

// The file's text (valid UTF-8, bytes as stored) and its modification time. Only regular
// files are read (links followed): a pipe, socket or device fails at once.
Result<FileMeta> read_file_meta(const std::string& path);

// The file's text alone.
Result<std::string> open_file(const std::string& path);

// Replaces the file's content; never leaves a half-written file behind.
Status save_file(const std::string& path, const std::string& content);

enum class SaveStatus { saved, changed };

struct SaveOutcome {
  SaveStatus status = SaveStatus::saved;
  std::optional<Stamp> stamp;  // the file on disk afterwards; none when it is gone
};

void to_json(nlohmann::ordered_json& json, const SaveOutcome& outcome);

// Test seams of a checked save.
struct SaveSeams {
  WriteFunction write_fn = ::write;
  void (*after_replace)(const std::string& path) = nullptr;  // between the replacement and the read-back
};

// Saves `content` only while the file still is what `expected` describes (no expectation: a new
// file, or an overwrite the user confirmed), then reads it back. "changed" with nothing written
// when the file differed at the moment of the replacement (a missing file is written, as it
// overwrites nobody); "changed" after writing when the read-back differs from what was written;
// "saved" otherwise. The stamp is what is on disk at the end.
Result<SaveOutcome> save_file_checked(const std::string& path, const std::string& content,
                                      const std::optional<Stamp>& expected, const SaveSeams& seams = {});

}  // namespace quiltpad
