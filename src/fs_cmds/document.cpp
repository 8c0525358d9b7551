#include "fs_cmds/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <future>
#include <system_error>
#include <utility>

#include "common/sys_error.h"
#include "common/unique_fd.h"
#include "fs_cmds/compare_swap.h"
#include "fs_cmds/replace_file.h"

namespace quiltpad {
namespace {

// Only a regular file holds a document: a folder fails with EISDIR, and a pipe, socket or
// device with EINVAL, since reading one may wait for a writer forever or never end.
int unreadable_kind(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

// The file's bytes, or the errno of the failure.
int read_whole_file(const std::string& path, std::string& bytes) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  struct stat st {};
  // Looked at before opening, since opening a device can have effects of its own; a path
  // that cannot be examined is left to open(), which reports why.
  if (stat(path.c_str(), &st) == 0) {
    if (const int err = unreadable_kind(st); err != 0) return err;
  }
  // O_NONBLOCK: should a pipe have taken the file's place meanwhile, the open does not wait.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return errno;
  const int kind_error = fstat(fd.get(), &st) != 0 ? errno : unreadable_kind(st);
  if (kind_error != 0) return kind_error;
  if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  std::array<char, size_t{64} * 1024> chunk{};
  int err = 0;
  for (;;) {
    const ssize_t n = read(fd.get(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    bytes.append(chunk.data(), static_cast<size_t>(n));
  }
  return err;
}

Result<std::string> read_text(const std::string& path) {
  std::string bytes;
  if (const int err = read_whole_file(path, bytes); err != 0) {
    return system_error("Cannot read " + path + ": ", err);
  }
  if (!is_valid_utf8(bytes)) return invalid_utf8("Cannot read " + path + ": ");
  return bytes;
}

constexpr int kReadBackAttempts = 3;
constexpr size_t kHashBesideFrom = size_t{256} * 1024;

// What the file holds right after a save, compared with what was written (whose hash is
// `content_hash`, asked for only when needed: it is worked out while the save runs).
SaveOutcome read_back(const std::string& path, const std::string& content,
                      const std::function<std::string()>& content_hash) {
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return {SaveStatus::changed, std::nullopt};
    // A file the user may write but not read cannot be compared; it holds what was written.
    if (stat(path.c_str(), &st) != 0) return {SaveStatus::saved, std::nullopt};
    return {SaveStatus::saved, Stamp{content.size(), mtime_ns_text(st), content_hash()}};
  }
  std::string bytes;
  int err = 0;
  for (int attempt = 1;; ++attempt) {
    err = read_all_at(fd.get(), bytes, st);
    if (err != EAGAIN || attempt == kReadBackAttempts) break;
  }
  // A folder in the file's place: the file is gone. A device or pipe cannot be read back.
  if (err == EISDIR) return {SaveStatus::changed, std::nullopt};
  if (err != 0 && err != EAGAIN) return {SaveStatus::saved, std::nullopt};
  if (err == 0 && bytes == content) {
    return {SaveStatus::saved, Stamp{content.size(), mtime_ns_text(st), content_hash()}};
  }
  return {SaveStatus::changed, stamp_of(bytes, st)};
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const FileMeta& meta) {
  json = nlohmann::ordered_json{{"content", meta.content},
                                {"modified", meta.modified},
                                {"size", meta.size},
                                {"mtime_ns", meta.mtime_ns},
                                {"hash", meta.hash}};
}

void to_json(nlohmann::ordered_json& json, const SaveOutcome& outcome) {
  json = nlohmann::ordered_json{{"status", outcome.status == SaveStatus::saved ? "saved" : "changed"},
                                {"stamp", nullptr}};
  if (outcome.stamp) json["stamp"] = *outcome.stamp;
}

Result<FileMeta> read_file_meta(const std::string& path) {
  auto text = read_text(path);
  if (!text.ok()) return text.failure();
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    const int err = errno;
    return system_error("Cannot stat " + path + ": ", err);
  }
  // Any instant before 1970, a fraction of a second included, has a negative second count.
  if (st.st_mtim.tv_sec < 0) {
    return Error{"Invalid mtime for " + path + ": second time provided was later than self",
                 ErrorKind::invalid_data};
  }
  FileMeta meta;
  meta.content = std::move(text).value();
  meta.modified = static_cast<uint64_t>(st.st_mtim.tv_sec);
  // Size and hash describe the text returned: should the file change between the read and the
  // status query, the stamp matches no file and the next checked save asks rather than overwrites.
  meta.size = meta.content.size();
  meta.mtime_ns = mtime_ns_text(st);
  meta.hash = sha256_hex(meta.content);
  return meta;
}

Result<std::string> open_file(const std::string& path) { return read_text(path); }

Status save_file(const std::string& path, const std::string& content) {
  if (const int err = replace_file_content(path, content); err != 0) {
    return system_error("Cannot save " + path + ": ", err);
  }
  return ok_status();
}

Result<SaveOutcome> save_file_checked(const std::string& path, const std::string& content,
                                      const std::optional<Stamp>& expected, const SaveSeams& seams) {
  // The hash of the new text, worked out beside the save (which waits on the disk meanwhile).
  const auto hash = [&content] { return sha256_hex(content); };
  std::future<std::string> hashing;
  try {
    // A small text is hashed in less time than a thread takes to start.
    hashing =
        std::async(content.size() >= kHashBesideFrom ? std::launch::async : std::launch::deferred, hash);
  } catch (const std::system_error&) {
    hashing = std::async(std::launch::deferred, hash);  // no thread to spare: when needed, here
  }
  const auto content_hash = [&hashing] { return hashing.valid() ? hashing.get() : std::string(); };
  std::optional<SwapCheck> check;
  if (expected) check.emplace(*expected);
  ReplaceOptions options;
  options.write_fn = seams.write_fn;
  options.check = check ? &*check : nullptr;
  const int err = replace_file_content(path, content, options);
  if (err == kFileChanged) return SaveOutcome{SaveStatus::changed, check->found()};
  if (err != 0) return system_error("Cannot save " + path + ": ", err);
  check.reset();
  if (seams.after_replace != nullptr) seams.after_replace(path);
  return read_back(path, content, content_hash);
}

}  // namespace quiltpad
