// Taking a command's typed arguments out of the page's JSON argument object.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "common/result.h"

namespace quiltpad {

using Json = nlohmann::ordered_json;

// A JSON string under `key`; missing keys and other types (null included) fail
// with a message naming the key and the command.
Result<std::string> text_arg(const Json& args, std::string_view key, std::string_view command);

// JSON true or false under `key`.
Result<bool> bool_arg(const Json& args, std::string_view key, std::string_view command);

}  // namespace quiltpad
