// The command-argument extraction on arbitrary JSON: it never throws, and it accepts exactly
// a string (or a boolean, a string or null, a file stamp or null) under exactly the key asked
// for, failing otherwise with a message that names the key and the command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch/args.h"

namespace {

using quiltpad::Json;

void require(bool condition) {
  if (!condition) std::abort();
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

void check_key(const Json& args, const std::string& key) {
  const std::string command = "fuzz_command";
  const std::string prefix = "invalid args `" + key + "` for command `" + command + "`: ";
  const Json* value = nullptr;
  if (args.is_object()) {
    const auto it = args.find(key);
    if (it != args.end()) value = &*it;
  }

  const auto text = quiltpad::text_arg(args, key, command);
  require(text.ok() == (value != nullptr && value->is_string()));
  if (text.ok()) {
    require(text.value() == value->get<std::string>());
  } else {
    require(starts_with(text.error(), prefix));
  }

  const auto flag = quiltpad::bool_arg(args, key, command);
  require(flag.ok() == (value != nullptr && value->is_boolean()));
  if (flag.ok()) {
    require(flag.value() == value->get<bool>());
  } else {
    require(starts_with(flag.error(), prefix));
  }
  const auto nullable = quiltpad::nullable_text_arg(args, key, command);
  require(nullable.ok() == (value != nullptr && (value->is_string() || value->is_null())));
  if (nullable.ok()) {
    require(nullable.value().has_value() == value->is_string());
  } else {
    require(starts_with(nullable.error(), prefix));
  }

  const auto stamp = quiltpad::stamp_arg(args, key, command);
  require(quiltpad::has_arg(args, key) == (value != nullptr));
  if (stamp.ok()) {
    require(value->is_null() || value->is_object());
    if (stamp.value().has_value()) {
      require((*value)["size"].get<uint64_t>() == stamp.value()->size);
      require((*value)["mtimeNs"].get<std::string>() == stamp.value()->mtime_ns);
      require((*value)["hash"].get<std::string>() == stamp.value()->hash);
    }
  } else {
    require(starts_with(stamp.error(), prefix));
  }

  // The page receives the failure as text: it must always serialise.
  const std::string sent =
      Json(text.ok() ? flag.error() : text.error()).dump(-1, ' ', false, Json::error_handler_t::replace);
  require(!sent.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Json args = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;

  std::vector<std::string> keys = {"path", "caseSensitive", "expected", "", "Path", std::string("pa\0th", 5)};
  if (args.is_object()) {
    size_t taken = 0;
    for (const auto& item : args.items()) {
      if (taken++ == 8) break;
      keys.push_back(item.key());
      keys.push_back(item.key() + "x");
    }
  }
  for (const std::string& key : keys) check_key(args, key);
  return 0;
}
