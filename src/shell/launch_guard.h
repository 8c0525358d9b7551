// What "open with the desktop's default application" must never hand over:
// files that would run as programs rather than open as documents.
#pragma once

#include <optional>
#include <string>

namespace quiltpad {

// Why the file at `path` may not be opened with the default application:
// "an executable file", "a script", "a program" (ELF or PE binary) or "a
// desktop launcher"; nothing when it may. Only regular files (symbolic links
// followed) are refused; folders and missing paths are left to the opener.
std::optional<std::string> launch_refusal(const std::string& path);

}  // namespace quiltpad
