#include "app/dispatch/args.h"

namespace quiltpad {
namespace {

Error missing(std::string_view key, std::string_view command) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
               "`: command " + std::string(command) + " missing required key " + std::string(key)};
}

Error wrong_type(std::string_view key, std::string_view command, const char* expected, const Json& got) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
               "`: invalid type: " + std::string(got.type_name()) + ", expected " + expected};
}

const Json* find_key(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

Result<std::string> text_arg(const Json& args, std::string_view key, std::string_view command) {
  const Json* value = find_key(args, key);
  if (value == nullptr) return missing(key, command);
  if (!value->is_string()) return wrong_type(key, command, "a string", *value);
  return value->get<std::string>();
}

Result<bool> bool_arg(const Json& args, std::string_view key, std::string_view command) {
  const Json* value = find_key(args, key);
  if (value == nullptr) return missing(key, command);
  if (!value->is_boolean()) return wrong_type(key, command, "a boolean", *value);
  return value->get<bool>();
}

}  // namespace quiltpad
