// Turning file names and paths, which are bytes, into the text the page is sent.
#pragma once

#include <string>
#include <string_view>

namespace quiltpad {

// `bytes` with each invalid UTF-8 sequence (the longest prefix of a sequence that
// could still have become valid, or a single stray byte) replaced by one U+FFFD.
std::string name_text(std::string_view bytes);

// Appends `name` to `folder` with one "/" between them; none is added when
// `folder` is empty or already ends in "/".
std::string join_path(std::string_view folder, std::string_view name);

// Names the tree walks never enter or list: a leading "." or exactly "node_modules".
bool is_skipped_name(std::string_view name);

// A leading "." hides an entry from every listing.
inline bool is_hidden_name(std::string_view name) { return !name.empty() && name.front() == '.'; }

}  // namespace quiltpad
