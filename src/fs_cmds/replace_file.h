// Replacing the whole content of a file so that a failure never leaves it half-written.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quiltpad {

// The system's write(2), or a stand-in with the same contract (tests pass one that fails).
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);

// Consulted by a save right before its new content takes the old content's place.
class ReplaceCheck {
 public:
  virtual ~ReplaceCheck() = default;
  // Called with the file's final path just before the rename or the first byte written in place:
  // 0 lets the save go on; any other value stops it with nothing changed and is returned.
  virtual int before_replace(const std::string& target) = 0;
  // Where the file system can swap two names at once, the new file takes the old one's place by a
  // swap, and the old file is then at `displaced`: 0 keeps the swap; any other value swaps back
  // and is returned.
  virtual int after_swap(const std::string& displaced) = 0;
};

struct ReplaceOptions {
  WriteFunction write_fn = ::write;
  ReplaceCheck* check = nullptr;
};

// Makes `content` the whole content of the file at `path` and returns 0, or the errno of
// the failure.
//
// The file is written through a temporary file in its folder, flushed to disk and renamed
// over the old one, which keeps its permission bits (and owner and extended attributes
// where allowed); a failure leaves the old content and no temporary file. A symbolic link
// is followed to its final target and stays a link. A new file gets 0666 less the umask.
// A file with several hard links, one that is not a regular file, one whose owner cannot
// be carried over, or one in a folder where no new file can be created is written in place,
// after its space has been reserved. A temporary file that a killed save left in the folder is
// removed by the next save there; the temporary file of a save still running is locked.
//
// A file written in place keeps its old bytes until the new ones are all written: a failed write
// puts them back and cuts the file to its old length. Where space cannot be reserved, the free
// space is checked first.
int replace_file_content(const std::string& path, std::string_view content, WriteFunction write_fn = ::write);
int replace_file_content(const std::string& path, std::string_view content, const ReplaceOptions& options);

}  // namespace quiltpad
