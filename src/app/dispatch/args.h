// Taking a command's typed arguments out of the page's JSON argument object.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "fs_cmds/stamp.h"

namespace quiltpad {

using Json = nlohmann::ordered_json;

// A JSON string under `key`; missing keys and other types (null included) fail
// with a message naming the key and the command.
Result<std::string> text_arg(const Json& args, std::string_view key, std::string_view command);

// A JSON string or null under `key` (null: none).
Result<std::optional<std::string>> nullable_text_arg(const Json& args, std::string_view key,
                                                     std::string_view command);

// True when the arguments hold `key`, whatever its value.
bool has_arg(const Json& args, std::string_view key);

// What the page last knew of a file under `key`: null (nothing), or an object with `size` (a
// whole number), `mtimeNs` and `hash` (strings).
Result<std::optional<Stamp>> stamp_arg(const Json& args, std::string_view key, std::string_view command);

// JSON true or false under `key`.
Result<bool> bool_arg(const Json& args, std::string_view key, std::string_view command);

}  // namespace quiltpad
