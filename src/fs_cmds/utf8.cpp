/*
 * Checks a byte string for strict UTF-8, skipping ASCII eight bytes at a time and decoding the
 * rest character by character.
 */
#include "fs_cmds/utf8.h"

#include <cstring>

namespace quiltpad {

bool is_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = p + bytes.size();
  while (p < end) {
    if (end - p >= 8) {
      uint64_t word = 0;
      std::memcpy(&word, p, 8);
      // Non-ASCII bytes have the top bit set, so one mask tests all eight.
      if ((word & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const Utf8Char ch = decode_utf8(p, end);
    if (ch.length == 0) return false;
    p += ch.length;
  }
  return true;
}

}  // namespace quiltpad
