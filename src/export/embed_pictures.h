// Pictures carried into an export. pandoc is never left to fetch or read a
// picture itself: the host puts every local picture file into the document as
// a data: address, and turns every other picture into a plain link.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quiltpad {

// The local file a picture source names: a file: address, an absolute path,
// or a path relative to `document_folder` (none when that is empty). Queries
// and fragments are not part of the name; percent escapes are decoded.
// Nothing for web and other addresses.
std::optional<std::string> local_picture_path(const std::string& source, const std::string& document_folder);

// Rewrites the pictures of `document` (pandoc's JSON form): a picture whose
// source is a regular local file that starts like a picture keeps its place
// with the file's bytes as a data: address; any other becomes a link to its
// source, showing its description (or the source). Returns how many pictures
// were embedded.
int embed_pictures(nlohmann::json& document, const std::string& document_folder);

}  // namespace quiltpad
