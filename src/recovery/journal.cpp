/*
 * Stores each entry as its own JSON file and lists them back. journal_write builds the text,
 * writes it to a locked hidden file, flushes that and renames it over the entry, so a reader finds
 * the old text or the new one, not a mixture. journal_list goes through the folder, parses the
 * files named like entries and removes hidden files left by broken writes. The file lock ties the
 * two together: it tells a write under way from an abandoned one, even between processes. Nothing
 * is kept in memory between calls.
 */
#include "recovery/journal.h"
#include "common/state_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "common/sys_error.h"
#include "common/unique_fd.h"

namespace quiltpad {
namespace {

using Json = nlohmann::ordered_json;

constexpr size_t kMaxIdLength = 64;
constexpr std::string_view kEntrySuffix = ".json";

Error invalid_id(const std::string& id) {
  return Error{"Invalid journal id: " + id, ErrorKind::invalid_input};
}

// The id goes into the path as it is, so callers must have passed it through valid_journal_id
// first.
std::string entry_path(const std::string& folder, const std::string& id) {
  return folder + "/" + id + std::string(kEntrySuffix);
}

// write() may take fewer bytes than asked, so the view shrinks by what was taken until it is
// empty. Returns 0 or an errno.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress and no errno: without this the loop could spin for good.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// A rename or removal is a change to the folder itself, and flushing the file does not cover it.
// This is best effort: a failure is not reported, as the change has already been made.
void sync_folder(const std::string& folder) {
  const UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) fsync(fd.get());
}

// Inode numbers repeat between file systems, so the device has to match too.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new hidden file in `folder`, locked, and still under its name: a listing that took it for a
// leftover in the instant before the lock removed it, and another is made.
int create_locked_temp(const std::string& folder, const std::string& id, std::string& temp, UniqueFd& file) {
  constexpr int kAttempts = 10;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The name is rebuilt on each attempt because g_mkstemp_full overwrites the XXXXXX with the
    // characters it chose.
    temp = folder;
    temp.append("/.").append(id).append(".XXXXXX");
    file.reset(g_mkstemp_full(temp.data(), O_RDWR | O_CLOEXEC, 0600));
    if (!file.valid()) return errno;
    const int fd = file.get();
    struct stat held {};
    struct stat named {};
    // Only EWOULDBLOCK means that someone else holds the lock. Other errors, such as a file system
    // without flock, count as locked so that writing still works there.
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    // A removed name makes lstat fail, and a name now given to another file fails the comparison;
    // either way the next attempt starts with a fresh file.
    if (locked && fstat(fd, &held) == 0 && lstat(temp.c_str(), &named) == 0 && same_file(held, named))
      return 0;
    file.reset();
  }
  return EEXIST;
}

// Writes `text` to a new hidden file in `folder` (locked while it is written, so that a listing
// does not take it for a leftover), flushes it and renames it to `target`. Returns 0 or an errno.
int write_atomically(const std::string& folder, const std::string& id, const std::string& target,
                     std::string_view text) {
  std::string temp;
  UniqueFd file;
  if (const int err = create_locked_temp(folder, id, temp, file); err != 0) return err;
  const int fd = file.get();
  int err = fchmod(fd, 0600) == 0 ? 0 : errno;  // whatever the umask
  if (err == 0) err = write_all(fd, text);
  // The data must reach the disk before the rename; otherwise a power loss could leave the entry's
  // name on an empty or partial file, with the earlier text gone.
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (err == 0 && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) unlink(temp.c_str());
  // Closing drops the lock, so it waits until the hidden name has been renamed or unlinked. Closed
  // sooner, the file could be taken for a leftover and removed by journal_list.
  file.reset();
  if (err == 0) sync_folder(folder);
  return err;
}

// Appends to `bytes` until end of file; after an error, what was read so far stays in it.
int read_all(int fd, std::string& bytes) {
  std::array<char, size_t{64} * 1024> chunk{};
  for (;;) {
    const ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    bytes.append(chunk.data(), static_cast<size_t>(n));
  }
}

// The entry in the file `name`, when it is a regular file holding an entry for the id it is named by.
std::optional<JournalEntry> read_entry(int dir_fd, const std::string& name) {
  const std::string id = name.substr(0, name.size() - kEntrySuffix.size());
  if (!valid_journal_id(id)) return std::nullopt;
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO under this name from hanging
  // the open; the S_ISREG test below then turns the FIFO away.
  UniqueFd fd(openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return std::nullopt;
  struct stat st {};
  std::string text;
  const bool read = fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && read_all(fd.get(), text) == 0;
  fd.reset();
  if (!read) return std::nullopt;
  const Json json = Json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto field = [&](const char* key) -> const Json* {
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
  };
  const Json* stored_id = field("id");
  const Json* path = field("path");
  const Json* content = field("content");
  const Json* saved_at = field("saved_at");
  // A copy under another name is skipped: "a-copy.json" holding the id "a" does not show up as a
  // second "a".
  if (stored_id == nullptr || !stored_id->is_string() || stored_id->get<std::string>() != id)
    return std::nullopt;
  if (path == nullptr || !(path->is_string() || path->is_null())) return std::nullopt;
  if (content == nullptr || !content->is_string()) return std::nullopt;
  if (saved_at == nullptr || !saved_at->is_number_integer()) return std::nullopt;
  JournalEntry entry;
  entry.id = id;
  if (path->is_string()) entry.path = path->get<std::string>();
  entry.content = content->get<std::string>();
  entry.saved_at = saved_at->get<int64_t>();
  return entry;
}

// A hidden regular file that nobody holds locked was left by a write that never finished.
void remove_if_abandoned(int dir_fd, const char* name) {
  const UniqueFd file(openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!file.valid()) return;
  const int fd = file.get();
  struct stat st {};
  // The lock attempt fails at once while a writer holds the file. When it succeeds it is held
  // across the unlink, so a writer that had just created the file finds it locked or its name
  // gone, and create_locked_temp tries again.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    unlinkat(dir_fd, name, 0);
  }
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const JournalEntry& entry) {
  json = Json{{"id", entry.id}, {"path", nullptr}, {"content", entry.content}, {"saved_at", entry.saved_at}};
  if (entry.path) json["path"] = *entry.path;
}

std::string journal_folder() { return state_folder() + "/recovery"; }

// With "/" and "." left out, an id cannot point outside the folder or form a hidden name, which
// journal_list would treat as a leftover.
bool valid_journal_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

Status journal_write(const std::string& folder, const std::string& id, const std::optional<std::string>& path,
                     const std::string& content) {
  if (!valid_journal_id(id)) return invalid_id(id);
  const auto failed = [&](int err) { return system_error("Cannot write journal entry " + id + ": ", err); };
  // Microseconds become milliseconds: 1700000000123456 is stored as 1700000000123.
  JournalEntry entry{id, path, content, g_get_real_time() / 1000};
  std::string text;
  try {
    // Encoding comes before any disk work, so content or a path that is not valid UTF-8 leaves the
    // earlier entry untouched.
    text = Json(entry).dump();
  } catch (const nlohmann::json::exception&) {
    return invalid_utf8("Cannot write journal entry " + id + ": ");
  }
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return failed(errno);
  if (const int err = write_atomically(folder, id, entry_path(folder, id), text); err != 0)
    return failed(err);
  return ok_status();
}

Status journal_remove(const std::string& folder, const std::string& id) {
  if (!valid_journal_id(id)) return invalid_id(id);
  if (unlink(entry_path(folder, id).c_str()) != 0 && errno != ENOENT) {
    return system_error("Cannot remove journal entry " + id + ": ", errno);
  }
  // Also reached when the entry was already gone, which flushes an earlier removal that may not
  // have been on disk yet.
  sync_folder(folder);
  return ok_status();
}

Result<std::vector<JournalEntry>> journal_list(const std::string& folder) {
  std::vector<JournalEntry> entries;
  const UniqueDir dir(opendir(folder.c_str()));
  if (!dir.valid()) {
    // A missing folder is an empty journal, since journal_write creates it on first use.
    if (errno == ENOENT) return entries;
    return system_error("Cannot read journal " + folder + ": ", errno);
  }
  // The descriptor belongs to `dir` and must not be closed separately; opening names relative to
  // it keeps to this folder even if its path is renamed meanwhile.
  const int dir_fd = dirfd(dir.get());
  while (const dirent* item = readdir(dir.get())) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    // Hidden names are dealt with first, so a temporary file is not parsed as an entry.
    if (name.front() == '.') {
      remove_if_abandoned(dir_fd, item->d_name);
    } else if (name.size() > kEntrySuffix.size() && name.ends_with(kEntrySuffix)) {
      if (auto entry = read_entry(dir_fd, name)) entries.push_back(std::move(*entry));
    }
  }
  std::sort(entries.begin(), entries.end(), [](const JournalEntry& a, const JournalEntry& b) {
    // readdir gives no useful order, so entries saved in the same millisecond are ordered by id to
    // keep the list stable.
    return a.saved_at != b.saved_at ? a.saved_at < b.saved_at : a.id < b.id;
  });
  return entries;
}

}  // namespace quiltpad
