/*
 * Turns a script value from the page into a PageCall, then yields its arguments. read_page_call
 * copies out two strings when the value has a `json` property and otherwise converts the whole
 * object at once. call_args later serves either form and moves the arguments out of the call, so
 * it is meant to run once for each PageCall. JSON that does not parse gives nullopt, not an
 * exception.
 */
#include "shell/page_call.h"

#include <webkit2/webkit2.h>

#include <utility>

namespace quiltpad {
namespace {

using Json = nlohmann::ordered_json;

// The property `name` of `object` when it is a string.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) property = jsc_value_object_get_property(object, name);
  if (property == nullptr || !jsc_value_is_string(property)) return std::nullopt;
  g_autofree gchar* text = jsc_value_to_string(property);
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// Both `args: null` and the text "null" become {}; arrays and scalars pass through unchanged.
Json no_null(Json args) { return args.is_null() ? Json::object() : std::move(args); }

// The older form: the whole call turned into JSON text and parsed here.
std::optional<PageCall> read_object_call(JSCValue* value) {
  g_autofree gchar* text = jsc_value_to_json(value, 0);
  Json message = Json::parse(text != nullptr ? text : "", nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") ||
      !message["cmd"].is_string()) {
    return std::nullopt;
  }
  PageCall call;
  call.cmd = message["cmd"].get<std::string>();
  if (auto args = message.find("args"); args != message.end()) call.args = no_null(std::move(*args));
  return call;
}

}  // namespace

std::optional<PageCall> read_page_call(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_object(value) || jsc_value_is_array(value)) return std::nullopt;
  // The mere presence of `json` selects the text form: {cmd, json: 5} is refused, not read as the
  // older form.
  if (!jsc_value_object_has_property(value, "json")) return read_object_call(value);
  auto cmd = string_property(value, "cmd");
  auto json = string_property(value, "json");
  if (!cmd || !json) return std::nullopt;
  PageCall call;
  call.cmd = std::move(*cmd);
  call.args_text = std::move(*json);
  return call;
}

std::optional<Json> parse_call_args(std::string_view text) {
  Json args = Json::parse(text, nullptr, false);
  if (args.is_discarded()) return std::nullopt;
  return no_null(std::move(args));
}

std::optional<Json> call_args(PageCall& call) {
  if (!call.args_text) return std::move(call.args);
  auto args = parse_call_args(*call.args_text);
  // Frees the text even when parsing failed; a second call would return the default {}.
  call.args_text.reset();
  return args;
}

}  // namespace quiltpad
