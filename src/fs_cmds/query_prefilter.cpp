#include "fs_cmds/query_prefilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "fs_cmds/lower_case.h"
#include "fs_cmds/utf8.h"

namespace quiltpad {
namespace {

// Letters from the most to the least frequent in English and Russian text; a
// character missing here counts as rarer than all of them.
constexpr std::u32string_view kCommonFirst = U" etaoinshrdlcumwfgypbvkjxqzоеаинтсрвлкмдпуяызьбгчйхжшюцщэфъё";

// The combining dot above: "İ" lower-cases to "i" followed by it, so a pair
// holding it may come from one character of the file.
constexpr char32_t kCombiningDot = 0x0307;

// More byte strings than this for a pair of characters, and one character is tested instead.
constexpr size_t kMaxPairSigns = 16;

size_t rarity(char32_t c) {
  const size_t at = kCommonFirst.find(c);
  return at == std::u32string_view::npos ? kCommonFirst.size() : at;
}

// The characters of valid UTF-8, or nothing when it is not.
std::u32string decoded(std::string_view text) {
  std::u32string chars;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const Utf8Char ch = decode_utf8(p, end);
    if (ch.length == 0) return {};
    chars.push_back(ch.c);
    p += ch.length;
  }
  return chars;
}

}  // namespace

bool contains_anchored(std::string_view text, std::string_view part, size_t anchor) {
  if (text.size() < part.size()) return false;
  const char byte = part[anchor];
  // The anchor byte can stand only where the whole part fits around it.
  const size_t last = text.size() - part.size() + anchor;
  for (size_t from = anchor; from <= last;) {
    const void* found = std::memchr(text.data() + from, byte, last + 1 - from);
    if (found == nullptr) return false;
    const auto at = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    if (std::memcmp(text.data() + at - anchor, part.data(), part.size()) == 0) return true;
    from = at + 1;
  }
  return false;
}

QueryPrefilter::QueryPrefilter(std::string_view needle, bool case_sensitive) {
  const std::u32string chars = decoded(needle);
  if (case_sensitive) {
    if (chars.empty()) {
      signs_.push_back({std::string(needle), 0});
    } else {
      add_sign(chars);
    }
    return;
  }
  if (chars.empty()) return;  // not text: no quick test, every file is searched
  // The rarest two neighbouring characters of the lower-cased needle: its
  // lower-cased line holds them, so the file holds, side by side, a character
  // lower-casing to each. Far fewer files hold a pair than a single letter.
  size_t best = chars.size();
  for (size_t i = 0; i + 1 < chars.size(); ++i) {
    if (chars[i] == kCombiningDot || chars[i + 1] == kCombiningDot) continue;
    if (best == chars.size() ||
        rarity(chars[i]) + rarity(chars[i + 1]) > rarity(chars[best]) + rarity(chars[best + 1])) {
      best = i;
    }
  }
  if (best < chars.size()) {
    const std::vector<char32_t> firsts = lower_case_sources(chars[best]);
    const std::vector<char32_t> seconds = lower_case_sources(chars[best + 1]);
    if (firsts.size() * seconds.size() <= kMaxPairSigns) {
      for (const char32_t first : firsts) {
        for (const char32_t second : seconds) add_sign({first, second});
      }
      return;
    }
  }
  // One character: the rarest.
  const char32_t rarest = *std::max_element(chars.begin(), chars.end(),
                                            [](char32_t a, char32_t b) { return rarity(a) < rarity(b); });
  for (const char32_t source : lower_case_sources(rarest)) add_sign({source});
}

void QueryPrefilter::add_sign(const std::u32string& chars) {
  Sign sign{{}, 0};
  size_t rarest = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    sign.bytes += utf8_of(chars[i]);
    // The last byte of a character tells more than its first, which it shares
    // with the letters of its block.
    if (i == 0 || rarity(chars[i]) > rarity(chars[rarest])) {
      rarest = i;
      sign.anchor = sign.bytes.size() - 1;
    }
  }
  signs_.push_back(std::move(sign));
}

bool QueryPrefilter::may_match(std::string_view content) const {
  if (signs_.empty()) return true;
  return std::any_of(signs_.begin(), signs_.end(),
                     [&](const Sign& sign) { return contains_anchored(content, sign.bytes, sign.anchor); });
}

FoldedNeedleFilter::FoldedNeedleFilter(std::string needle) : needle_(std::move(needle)) {
  // The scan only visits the places of one byte, the rarest, found with memchr.
  for (size_t i = 1; i < needle_.size(); ++i) {
    if (rarity(static_cast<unsigned char>(needle_[i])) > rarity(static_cast<unsigned char>(needle_[anchor_])))
      anchor_ = i;
  }
  lower_ = needle_[anchor_];
  upper_ = lower_ >= 'a' && lower_ <= 'z' ? static_cast<char>(lower_ - 0x20) : lower_;
}

bool FoldedNeedleFilter::holds_at(std::string_view text, size_t start) const {
  for (size_t i = 0; i < needle_.size(); ++i) {
    const char b = text[start + i];
    if ((b >= 'A' && b <= 'Z' ? static_cast<char>(b + 0x20) : b) != needle_[i]) return false;
  }
  return true;
}

bool FoldedNeedleFilter::holds(std::string_view text) const {
  if (text.size() < needle_.size()) return false;
  // The anchor byte can stand only where a whole needle fits around it.
  const size_t last = text.size() - needle_.size() + anchor_;
  const auto next = [&](char b, size_t from) -> size_t {
    if (from > last) return std::string_view::npos;
    const void* at = std::memchr(text.data() + from, b, last + 1 - from);
    return at == nullptr ? std::string_view::npos
                         : static_cast<size_t>(static_cast<const char*>(at) - text.data());
  };
  size_t lower = next(lower_, anchor_);
  size_t upper = upper_ == lower_ ? std::string_view::npos : next(upper_, anchor_);
  while (lower != std::string_view::npos || upper != std::string_view::npos) {
    const size_t at = std::min(lower, upper);
    if (holds_at(text, at - anchor_)) return true;
    if (at == lower) {
      lower = next(lower_, at + 1);
    } else {
      upper = next(upper_, at + 1);
    }
  }
  return false;
}

}  // namespace quiltpad
