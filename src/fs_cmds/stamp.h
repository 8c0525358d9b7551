// What a save compares to know that a file still holds what the page last read.
#pragma once

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace quiltpad {

struct Stamp {
  uint64_t size = 0;
  std::string mtime_ns;  // decimal nanoseconds since 1970 (beyond what a JSON number holds exactly)
  std::string hash;      // lower-case hex SHA-256 of the bytes
  bool operator==(const Stamp&) const = default;
};

// Keys in this order: size, mtime_ns, hash.
void to_json(nlohmann::ordered_json& json, const Stamp& stamp);

std::string sha256_hex(std::string_view bytes);

// The modification time of `st` as decimal nanoseconds since 1970 ("-" before it).
std::string mtime_ns_text(const struct stat& st);

// The stamp of `bytes` read from a file whose status after the read is `st`.
Stamp stamp_of(std::string_view bytes, const struct stat& st);

// Reads the whole regular file open at `fd` from its start, without moving its offset. Returns 0,
// or the errno of the failure (EISDIR or EINVAL for what is not a regular file). `st` is the
// file's status after the read; EAGAIN when the file changed while it was read.
int read_all_at(int fd, std::string& bytes, struct stat& st);

}  // namespace quiltpad
