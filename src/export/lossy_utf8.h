// Bytes shown as text.
#pragma once

#include <string>
#include <string_view>

namespace quiltpad {

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD; NUL bytes stay.
std::string lossy_utf8(std::string_view bytes);

}  // namespace quiltpad
