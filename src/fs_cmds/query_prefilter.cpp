#include "fs_cmds/query_prefilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fs_cmds/lower_case.h"
#include "fs_cmds/utf8.h"

namespace quiltpad {
namespace {

// Letters from the most to the least frequent in English and Russian text; a
// character missing here counts as rarer than all of them.
constexpr std::u32string_view kCommonFirst = U" etaoinshrdlcumwfgypbvkjxqzоеаинтсрвлкмдпуяызьбгчйхжшюцщэфъё";

size_t rarity(char32_t c) {
  const size_t at = kCommonFirst.find(c);
  return at == std::u32string_view::npos ? kCommonFirst.size() : at;
}

}  // namespace

QueryPrefilter::QueryPrefilter(std::string_view needle, bool case_sensitive) {
  if (case_sensitive) {
    signs_.emplace_back(needle);
    return;
  }
  // The rarest character of the lower-cased needle: its lower-cased line holds it,
  // so the file holds the character itself or one that lower-cases to it.
  const auto* p = reinterpret_cast<const uint8_t*>(needle.data());
  const auto* const end = p + needle.size();
  char32_t rarest = 0;
  bool found = false;
  while (p < end) {
    const Utf8Char ch = decode_utf8(p, end);
    if (ch.length == 0) return;  // not text: no quick test, every file is searched
    if (!found || rarity(ch.c) > rarity(rarest)) rarest = ch.c;
    found = true;
    p += ch.length;
  }
  for (const char32_t source : lower_case_sources(rarest)) signs_.push_back(utf8_of(source));
}

bool QueryPrefilter::may_match(std::string_view content) const {
  if (signs_.empty()) return true;
  return std::any_of(signs_.begin(), signs_.end(), [&](const std::string& sign) {
    return memmem(content.data(), content.size(), sign.data(), sign.size()) != nullptr;
  });
}

}  // namespace quiltpad
