/*
 * Turns raw name bytes into valid UTF-8 text, and joins and tests names byte by byte without
 * asking the file system.
 */
#include "fs_cmds/names.h"

#include <cstdint>

#include "fs_cmds/utf8.h"

namespace quiltpad {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string name_text(std::string_view bytes) {
  if (is_utf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size());
  const auto* const begin = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = begin + bytes.size();
  for (const uint8_t* p = begin; p < end;) {
    const Utf8Char ch = decode_utf8(p, end);
    if (ch.length != 0) {
      text.append(reinterpret_cast<const char*>(p), ch.length);
      p += ch.length;
    } else {
      text.append(kReplacement);
      // Skips the whole bad sequence, so it yields a single mark; this must be at least 1 or the
      // loop would never end. The 3 bytes "a", 0xFF, "b" become 5, as the mark takes three.
      p += ch.invalid;
    }
  }
  return text;
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

bool is_skipped_name(std::string_view name) { return is_hidden_name(name) || name == "node_modules"; }

}  // namespace quiltpad
