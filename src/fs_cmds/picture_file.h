// Reading a picture the page shows: only a regular file whose first bytes are one
// of the picture formats the editor displays, whatever its name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quiltpad {

// The largest picture served (bigger files are refused, never read whole).
inline constexpr size_t kPictureLimit = size_t{64} * 1024 * 1024;

// The MIME type of the picture format the bytes start with ("image/png", "image/jpeg",
// "image/gif", "image/webp", "image/avif", "image/bmp", "image/svg+xml"), or nullptr.
const char* picture_type(std::string_view head);

struct Picture {
  std::string bytes;
  const char* mime = nullptr;
};

// The picture at `path` (a symbolic link is followed). Fails, without reading anything
// but the first bytes of a regular file, for folders, pipes, devices, sockets, files
// larger than `limit` and files that are not pictures. Never waits on a special file.
Result<Picture> read_picture(const std::string& path, size_t limit = kPictureLimit);

}  // namespace quiltpad
