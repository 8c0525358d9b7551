#include "fs_cmds/lower_case.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "fs_cmds/utf8.h"

namespace quiltpad {
namespace {

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;
constexpr char32_t kCapitalIWithDot = 0x0130;

// The one-character lower-case mapping. GLib maps letters only; Roman numerals and
// circled letters have lower-case forms too.
char32_t lower_char(char32_t c) {
  if (c >= 0x2160 && c <= 0x216F) return c + 0x10;
  if (c >= 0x24B6 && c <= 0x24CF) return c + 26;
  return g_unichar_tolower(c);
}

// The encoded lower-case forms of the two-byte characters U+0080..U+07FF, the
// Latin, Greek and Cyrillic letters among them; `length` 0 marks those that
// need more than a table (U+0130 and the capital sigma).
struct ShortForm {
  uint8_t length = 0;
  char bytes[3] = {};
};

const std::array<ShortForm, 0x800>& short_forms() {
  static const auto table = [] {
    std::array<ShortForm, 0x800> t{};
    for (char32_t c = 0x80; c < t.size(); ++c) {
      const char32_t lower = lower_char(c);
      if (c == kCapitalIWithDot || c == kCapitalSigma || lower >= 0x10000) continue;
      char* end = encode_utf8(lower, t[c].bytes);
      t[c].length = static_cast<uint8_t>(end - t[c].bytes);
    }
    return t;
  }();
  return table;
}

// Characters that letters may carry without ending a word: marks, format
// characters, modifiers and the apostrophes and stops that may sit inside a word.
bool is_case_ignorable(char32_t c) {
  static constexpr char32_t kInWord[] = {0x0027, 0x002E, 0x003A, 0x00B7, 0x0387, 0x055F,
                                         0x05F4, 0x2018, 0x2019, 0x2024, 0x2027, 0xFE13,
                                         0xFE52, 0xFE55, 0xFF07, 0xFF0E, 0xFF1A};
  if (std::find(std::begin(kInWord), std::end(kInWord), c) != std::end(kInWord)) return true;
  switch (g_unichar_type(c)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_MODIFIER_SYMBOL:
      return true;
    default:
      return false;
  }
}

// Characters that have case: letters with case and the few symbols that behave like them.
bool is_cased(char32_t c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
      return true;
    default:
      break;
  }
  return c == 0x00AA || c == 0x00BA || (c >= 0x2160 && c <= 0x217F) || (c >= 0x24B6 && c <= 0x24E9) ||
         (c >= 0x1F130 && c <= 0x1F149) || (c >= 0x1F150 && c <= 0x1F169) || (c >= 0x1F170 && c <= 0x1F189);
}

// A capital sigma ends a word when a cased character comes before it and none after
// it, looking past case-ignorable characters both ways.
bool ends_word(const uint8_t* begin, const uint8_t* sigma, const uint8_t* end) {
  bool cased_before = false;
  for (const uint8_t* p = sigma; p > begin;) {
    const uint8_t* start = p - 1;
    while (start > begin && (*start & 0xC0) == 0x80 && p - start < 4) --start;
    const Utf8Char d = decode_utf8(start, p);
    if (d.length == 0 || start + d.length != p) break;
    p = start;
    if (!is_case_ignorable(d.c)) {
      cased_before = is_cased(d.c);
      break;
    }
  }
  if (!cased_before) return false;
  for (const uint8_t* p = sigma + 2; p < end;) {
    const Utf8Char d = decode_utf8(p, end);
    if (d.length == 0) return true;
    p += d.length;
    if (!is_case_ignorable(d.c)) return !is_cased(d.c);
  }
  return true;
}

// Eight bytes at a time while they are all ASCII: A-Z gain the 0x20 bit.
void lower_ascii_words(const uint8_t*& p, const uint8_t* end, char*& out) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  while (end - p >= 8) {
    uint64_t word = 0;
    std::memcpy(&word, p, 8);
    if ((word & kHigh) != 0) return;
    const uint64_t at_least_a = word + 0x3F3F3F3F3F3F3F3FULL;  // high bit set where byte >= 'A'
    const uint64_t above_z = word + 0x2525252525252525ULL;     // high bit set where byte > 'Z'
    word |= (at_least_a & ~above_z & kHigh) >> 2;
    std::memcpy(out, &word, 8);
    p += 8;
    out += 8;
  }
}

bool lower(std::string_view input, std::string& output, bool check) {
  const auto* const begin = reinterpret_cast<const uint8_t*>(input.data());
  const uint8_t* const end = begin + input.size();
  // No character's lower-case form is more than half as long again as the
  // character; the slack lets a short form be stored with one 3-byte copy.
  output.resize(input.size() + input.size() / 2 + 4);
  char* out = output.data();
  const auto& forms = short_forms();
  const uint8_t* p = begin;
  while (p < end) {
    const uint8_t lead = *p;
    if (lead < 0x80) {
      lower_ascii_words(p, end, out);
      if (p == end) break;
      if (*p < 0x80) {
        const uint8_t b = *p++;
        *out++ = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
      }
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      const ShortForm& form = forms[(lead & 0x1Fu) << 6 | (p[1] & 0x3Fu)];
      if (form.length != 0) {
        std::memcpy(out, form.bytes, 3);
        out += form.length;
        p += 2;
        continue;
      }
    }
    const Utf8Char d = decode_utf8(p, end);
    if (d.length == 0) {
      if (check) return false;
      *out++ = static_cast<char>(*p++);
      continue;
    }
    if (d.c == kCapitalIWithDot) {
      out = encode_utf8('i', out);
      out = encode_utf8(0x0307, out);
    } else if (d.c == kCapitalSigma) {
      out = encode_utf8(ends_word(begin, p, end) ? kFinalSigma : kSmallSigma, out);
    } else {
      out = encode_utf8(lower_char(d.c), out);
    }
    p += d.length;
  }
  output.resize(static_cast<size_t>(out - output.data()));
  return true;
}

}  // namespace

std::string lower_case(std::string_view text) {
  std::string out;
  lower(text, out, false);
  return out;
}

bool lower_case_checked(std::string_view bytes, std::string& out) { return lower(bytes, out, true); }

void fold_ascii(std::string_view bytes, std::string& out) {
  out.resize(bytes.size());
  const char* in = bytes.data();
  char* to = out.data();
  size_t i = 0;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, in + i, 8);
    const uint64_t low7 = word & ~kHigh;
    const uint64_t at_least_a = low7 + 0x3F3F3F3F3F3F3F3FULL;  // high bit set where low7 >= 'A'
    const uint64_t above_z = low7 + 0x2525252525252525ULL;     // high bit set where low7 > 'Z'
    word |= (at_least_a & ~above_z & ~word & kHigh) >> 2;      // bytes >= 0x80 stay
    std::memcpy(to + i, &word, 8);
  }
  for (; i < bytes.size(); ++i) {
    const char b = in[i];
    to[i] = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 0x20) : b;
  }
}

const std::vector<char32_t>& non_ascii_lowering_to_ascii() {
  static const auto found = [] {
    std::vector<char32_t> chars;
    // No character beyond the first two planes has a lower-case form of its own.
    for (char32_t c = 0x80; c < 0x20000; ++c) {
      if (c == kCapitalIWithDot || lower_char(c) < 0x80) chars.push_back(c);
    }
    return chars;
  }();
  return found;
}

std::vector<char32_t> lower_case_sources(char32_t c) {
  std::vector<char32_t> sources;
  // No character beyond the first two planes has a lower-case form of its own.
  for (char32_t source = 0; source < 0x20000; ++source) {
    if (source == kCapitalIWithDot) {
      if (c == 'i' || c == 0x0307) sources.push_back(source);
    } else if (source == kCapitalSigma) {
      if (c == kSmallSigma || c == kFinalSigma) sources.push_back(source);
    } else if (lower_char(source) == c && (source < 0xD800 || source >= 0xE000)) {
      sources.push_back(source);
    }
  }
  if (c >= 0x20000 && lower_char(c) == c) sources.push_back(c);
  return sources;
}

}  // namespace quiltpad
