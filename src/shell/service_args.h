// Reading the arguments of a shell service call.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quiltpad::service_args {

// A missing key, a value of another type and args that are no object all give nullopt.
inline std::optional<std::string> text(const nlohmann::ordered_json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Nothing is converted: 1 or "true" gives nullopt.
inline std::optional<bool> boolean(const nlohmann::ordered_json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// Whole numbers and fractions both come back as double; ranges are for the caller to check.
inline std::optional<double> number(const nlohmann::ordered_json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// For window.set_title and title the text is: invalid args `title` for window.set_title: expected
// a string.
inline std::string missing(const std::string& service, const char* key, const char* type) {
  return "invalid args `" + std::string(key) + "` for " + service + ": expected " + type;
}

}  // namespace quiltpad::service_args
