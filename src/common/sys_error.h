// The wording for a failed system call that host messages embed.
#pragma once

#include <string>
#include <string_view>

namespace quiltpad {

// "{description} (os error {N})", the description being the system's text for errno N.
std::string sys_error_text(int errnum);

// The reason given for bytes that are not valid UTF-8.
inline constexpr const char* kInvalidUtf8 = "stream did not contain valid UTF-8";

// True when the bytes form valid UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

}  // namespace quiltpad
