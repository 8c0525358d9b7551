// Taking paths apart and putting them together, as text, without asking the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quiltpad {

// `name` under `folder` with one "/" between them; an absolute `name` stands for itself.
std::string join_name(std::string_view folder, std::string_view name);

// The path without its last component ("" for a bare name); nothing for "/" and "".
// Trailing "/" and "/." are ignored.
std::optional<std::string> parent_of(std::string_view path);

// The last component; nothing for "/", "" and a path ending in ".." or ".".
// Trailing "/" and "/." are ignored.
std::optional<std::string> file_name_of(std::string_view path);

}  // namespace quiltpad
