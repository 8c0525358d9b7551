/*
 * Turns errno values and bad text into the failures that commands return. system_error joins the
 * two halves, the wording from sys_error_text and the cause from error_kind_of, so a message and
 * its kind come from the same number. error_kind_name gives the kind its text form, and
 * is_valid_utf8 is a separate check on raw bytes.
 */
#include "common/sys_error.h"

#include <glib.h>

#include <cerrno>
#include <utility>

namespace quiltpad {

std::string sys_error_text(int errnum) {
  // g_strerror is thread-safe and returns UTF-8, unlike strerror.
  return std::string(g_strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}

ErrorKind error_kind_of(int errnum) {
  switch (errnum) {
    case ENOENT:
      return ErrorKind::not_found;
    case EEXIST:
    // A folder that still has entries counts as something already there.
    case ENOTEMPTY:
      return ErrorKind::exists;
    case EACCES:
    case EPERM:
      return ErrorKind::denied;
    case EROFS:
      return ErrorKind::read_only;
    case ENOSPC:
    case EDQUOT:
      return ErrorKind::no_space;
    case ENOTDIR:
      return ErrorKind::not_a_directory;
    case EISDIR:
      return ErrorKind::is_a_directory;
    // An errno without a kind of its own, such as EIO, is still told apart by the number in the
    // message.
    default:
      return ErrorKind::other;
  }
}

// On Linux, "Open: " with ENOENT gives "Open: No such file or directory (os error 2)" in an
// English locale, with the kind not_found.
Error system_error(std::string prefix, int errnum) {
  return Error{std::move(prefix) + sys_error_text(errnum), error_kind_of(errnum)};
}

// No system call failed here, so the message carries no os error number.
Error invalid_utf8(std::string prefix) {
  return Error{std::move(prefix) + kInvalidUtf8, ErrorKind::invalid_data};
}

const char* error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::other:
      return "other";
    case ErrorKind::not_found:
      return "not_found";
    case ErrorKind::exists:
      return "exists";
    case ErrorKind::denied:
      return "denied";
    case ErrorKind::read_only:
      return "read_only";
    case ErrorKind::no_space:
      return "no_space";
    case ErrorKind::not_a_directory:
      return "not_a_directory";
    case ErrorKind::is_a_directory:
      return "is_a_directory";
    case ErrorKind::invalid_data:
      return "invalid_data";
    case ErrorKind::invalid_input:
      return "invalid_input";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "other";
}

bool is_valid_utf8(std::string_view bytes) {
  // GLib counts a NUL byte as invalid, but NUL is a valid UTF-8 character:
  // validate the runs between NULs instead.
  while (!bytes.empty()) {
    const size_t nul = bytes.find('\0');
    const std::string_view run = bytes.substr(0, nul);
    // The length is passed because a run need not end in a NUL. A character cut off by a NUL fails
    // here, as its run ends too early.
    if (!run.empty() && g_utf8_validate_len(run.data(), run.size(), nullptr) == FALSE) {
      return false;
    }
    if (nul == std::string_view::npos) break;
    // Steps over the NUL itself: "a\0b" is checked as "a" and then "b".
    bytes.remove_prefix(nul + 1);
  }
  return true;
}

}  // namespace quiltpad
