// Decoding and encoding UTF-8 strictly: no overlong forms, no surrogates,
// nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quiltpad {

struct Utf8Char {
  char32_t c = 0;
  size_t length = 0;   // bytes of the character; 0 when they are not valid UTF-8
  size_t invalid = 0;  // otherwise: the bytes of the invalid sequence (at least 1),
                       // the lead byte with the continuation bytes still acceptable
};

// The character at `p`, reading no further than `end` (which must lie past `p`).
inline Utf8Char decode_utf8(const uint8_t* p, const uint8_t* end) {
  const uint8_t lead = p[0];
  if (lead < 0x80) return {lead, 1, 0};
  size_t length = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {0, 0, 1};
  }
  const auto avail = static_cast<size_t>(end - p);
  for (size_t i = 1; i < length; ++i) {
    if (i >= avail || p[i] < low || p[i] > high) return {0, 0, i};
    c = c << 6 | (p[i] & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  return {c, length, 0};
}

// Writes `c` at `out`; returns the position after it.
inline char* encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// `c` encoded.
inline std::string utf8_of(char32_t c) {
  char bytes[4];
  return {bytes, encode_utf8(c, bytes)};
}

// True when `bytes` are valid UTF-8 (NUL bytes included); quick over ASCII runs.
bool is_utf8(std::string_view bytes);

}  // namespace quiltpad
