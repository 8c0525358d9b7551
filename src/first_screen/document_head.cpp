/*
 * Reads the start of a regular file, finds out whether more follows, trims a character split by
 * the cut and then validates the text. Validating before trimming would turn down a good file cut
 * in mid-character.
 */
#include "first_screen/document_head.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quiltpad {
namespace {

// The length of `text` without a character that the cut split in two.
std::size_t whole_characters(const std::string& text) {
  std::size_t end = text.size();
  // A UTF-8 character is at most four bytes: look back at most three.
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) != 0x80) {
      // A text ending in E2 82 has its lead byte at back 2 with length 3, so both bytes are
      // dropped.
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      if (length > back) end = text.size() - back;
      break;
    }
  }
  return end;
}

}  // namespace

std::optional<DocumentHead> read_document_head(const std::string& path, std::size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) > kHeadDocumentLimit) {
    close(fd);
    return std::nullopt;
  }
  DocumentHead head;
  head.text.resize(limit);
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = read(fd, head.text.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  char probe = 0;
  ssize_t more = 0;
  do {
    // One byte past a full buffer tells a file of exactly `limit` bytes from a longer one. A
    // failed probe leaves -1, which counts as incomplete.
    more = got < limit ? 0 : read(fd, &probe, 1);
  } while (more < 0 && errno == EINTR);
  close(fd);
  head.text.resize(got);
  head.complete = more == 0;
  // A complete text is not trimmed, so a broken character at its real end fails the validation.
  if (!head.complete) head.text.resize(whole_characters(head.text));
  if (g_utf8_validate(head.text.data(), static_cast<gssize>(head.text.size()), nullptr) == FALSE) {
    return std::nullopt;
  }
  return head;
}

}  // namespace quiltpad
