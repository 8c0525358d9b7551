// Keeping a pasted or dropped picture as a file beside its note: in the folder
// "assets" of the note's folder, named by its content's hash and its type.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace quiltpad {

inline constexpr const char* kPictureFolder = "assets";

// The file name a picture is kept under: the first 16 hex digits of the bytes'
// SHA-256, "-N" for the N-th name taken by other bytes, and the type's extension.
std::string picture_file_name(std::string_view bytes, const char* mime, int clash);

// Writes the picture `bytes` into `dir`/assets (created when missing) and returns the
// path relative to `dir`, "assets/<name>". A file already there with the same bytes is
// reused; another file is never overwritten (the next free name is taken). The file
// appears whole or not at all. Fails with "Not a picture" for bytes of no known picture
// type and with "Cannot save picture in {folder}: {error}" when the folder or the file
// cannot be written.
Result<std::string> save_picture(const std::string& dir, std::string_view bytes);

// Like save_picture, for the picture's bytes in base64 as the page sends them.
Result<std::string> save_picture_base64(const std::string& dir, const std::string& base64);

}  // namespace quiltpad
