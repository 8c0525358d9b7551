// The full Unicode lower-case mapping, the same in every locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quiltpad {

// `text` mapped to lower case character by character with the full mapping
// ("İ" becomes "i" + U+0307, "Ⅳ" becomes "ⅳ"), a capital sigma taking its final
// form at the end of a word. Bytes that are not valid UTF-8 are copied unchanged.
std::string lower_case(std::string_view text);

// Replaces `out` by the lower-case form of `bytes`, checking them on the way:
// false, with `out` left unspecified, when `bytes` is not valid UTF-8 (NUL is valid).
bool lower_case_checked(std::string_view bytes, std::string& out);

// A-Z turned into a-z, every other byte kept: the lower-case form as far as
// ASCII is concerned, with each byte where it was. Replaces `out`.
void fold_ascii(std::string_view bytes, std::string& out);

// The characters beyond ASCII whose lower-case forms contain ASCII ones.
const std::vector<char32_t>& non_ascii_lowering_to_ascii();

// The characters whose lower-case form contains `c`, `c` itself among them when
// it is its own lower-case form.
std::vector<char32_t> lower_case_sources(char32_t c);

}  // namespace quiltpad
