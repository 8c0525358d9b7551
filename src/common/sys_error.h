// The wording for a failed system call that host messages embed.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace quiltpad {

// "{description} (os error {N})", the description being the system's text for errno N.
std::string sys_error_text(int errnum);

// The kind of failure errno N stands for.
ErrorKind error_kind_of(int errnum);

// The failure "{prefix}{description} (os error {N})" of the kind of errno N.
Error system_error(std::string prefix, int errnum);

// The failure "{prefix}stream did not contain valid UTF-8".
Error invalid_utf8(std::string prefix);

// The reason given for bytes that are not valid UTF-8.
inline constexpr const char* kInvalidUtf8 = "stream did not contain valid UTF-8";

// True when the bytes form valid UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

}  // namespace quiltpad
