#include "app/dispatch/args.h"

namespace quiltpad {
namespace {

Error missing(std::string_view key, std::string_view command) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                   "`: command " + std::string(command) + " missing required key " + std::string(key),
               ErrorKind::invalid_input};
}

Error wrong_type(std::string_view key, std::string_view command, const char* expected, const Json& got) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                   "`: invalid type: " + std::string(got.type_name()) + ", expected " + expected,
               ErrorKind::invalid_input};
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

Result<std::optional<std::string>> nullable_text_arg(const Json& args, std::string_view key,
                                                     std::string_view command) {
  const Json* value = find_key(args, key);
  if (value == nullptr) return missing(key, command);
  if (value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return wrong_type(key, command, "a string or null", *value);
  return std::optional<std::string>{value->get<std::string>()};
}

bool has_arg(const Json& args, std::string_view key) { return find_key(args, key) != nullptr; }

Result<std::optional<Stamp>> stamp_arg(const Json& args, std::string_view key, std::string_view command) {
  const Json* value = find_key(args, key);
  if (value == nullptr) return missing(key, command);
  if (value->is_null()) return std::optional<Stamp>{};
  if (!value->is_object()) return wrong_type(key, command, "an object or null", *value);
  const auto field = [&](const char* name, bool (*is)(const Json&), const char* expected,
                         const Json*& out) -> std::optional<Error> {
    const auto it = value->find(name);
    if (it == value->end()) {
      return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                       "`: missing field `" + name + "`",
                   ErrorKind::invalid_input};
    }
    if (!is(*it)) {
      return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                       "`: invalid type: " + std::string(it->type_name()) + ", expected " + expected +
                       " in `" + name + "`",
                   ErrorKind::invalid_input};
    }
    out = &*it;
    return std::nullopt;
  };
  const Json* size = nullptr;
  const Json* mtime = nullptr;
  const Json* hash = nullptr;
  const auto whole = [](const Json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0);
  };
  const auto text = [](const Json& v) { return v.is_string(); };
  if (auto e = field("size", whole, "a whole number", size)) return *e;
  if (auto e = field("mtimeNs", text, "a string", mtime)) return *e;
  if (auto e = field("hash", text, "a string", hash)) return *e;
  return std::optional<Stamp>{
      Stamp{size->get<uint64_t>(), mtime->get<std::string>(), hash->get<std::string>()}};
}

Result<bool> bool_arg(const Json& args, std::string_view key, std::string_view command) {
  const Json* value = find_key(args, key);
  if (value == nullptr) return missing(key, command);
  if (!value->is_boolean()) return wrong_type(key, command, "a boolean", *value);
  return value->get<bool>();
}

}  // namespace quiltpad
