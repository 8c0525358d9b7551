// Reading one call from the page: its command name and its arguments.
//
// The page sends `{cmd, json}` with the arguments as JSON text in a plain
// string: the host takes that string as it is and parses it where the command
// runs, so a large text (a whole document) is never turned into JSON on the
// window's thread. The older form `{cmd, args}` with the arguments as an
// object is still read.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

typedef struct _JSCValue JSCValue;

namespace quiltpad {

inline constexpr const char* kMalformedCall =
    "Malformed call: expected {cmd, args} with text that is valid Unicode";

struct PageCall {
  std::string cmd;
  // The arguments' JSON text when sent as text (not yet parsed) ...
  std::optional<std::string> args_text;
  // ... otherwise the arguments themselves.
  nlohmann::ordered_json args = nlohmann::ordered_json::object();
};

// The call in `value`, or nothing when it is not a well-formed call.
std::optional<PageCall> read_page_call(JSCValue* value);

// The arguments in `text` (null reads as no arguments), or nothing when the
// text is not valid JSON.
std::optional<nlohmann::ordered_json> parse_call_args(std::string_view text);

// The call's arguments, parsing them if they came as text.
std::optional<nlohmann::ordered_json> call_args(PageCall& call);

}  // namespace quiltpad
