#include "export/export_pandoc.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "common/sys_error.h"
#include "export/lossy_utf8.h"
#include "export/pandoc_args.h"
#include "export/temp_markdown.h"

namespace quiltpad {
namespace {

// The error's text; frees the error.
std::string take_message(GError** error) {
  std::string message = *error != nullptr ? lossy_utf8((*error)->message) : "unknown error";
  g_clear_error(error);
  return message;
}

std::string bytes_text(GBytes* bytes) {
  if (bytes == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return lossy_utf8(std::string_view(data != nullptr ? data : "", size));
}

// True when the output path names a pipe, socket or device (directly or
// through links): pandoc would wait forever on a pipe nobody reads, and the
// others are no place for a document either.
bool is_special_file(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode);
}

}  // namespace

Result<std::string> export_pandoc(const std::string& markdown, const std::string& format,
                                  const std::string& out_path, const std::string& executable_path) {
  auto input = TempMarkdown::create(markdown);
  if (!input.ok()) return Error{input.error()};
  const std::vector<std::string> args = build_pandoc_args(format, input.value().path(), out_path);

  const auto pandoc = locate_pandoc(executable_path);
  if (!pandoc.ok()) return Error{"Pandoc sidecar not found: " + pandoc.error()};

  std::vector<const gchar*> argv;
  argv.push_back(pandoc.value().c_str());
  for (const std::string& arg : args) {
    // A NUL would cut the argument short: pandoc would write to another path than asked.
    if (arg.find('\0') != std::string::npos) return Error{"Pandoc failed to run: " + sys_error_text(EINVAL)};
    argv.push_back(arg.c_str());
  }
  argv.push_back(nullptr);
  if (is_special_file(out_path)) return Error{"Pandoc failed to run: " + sys_error_text(EINVAL)};

  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(
      argv.data(),
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE), &error);
  if (process == nullptr) return Error{"Pandoc failed to run: " + take_message(&error)};

  // Waits until pandoc has ended and closed both streams; its output is ignored.
  GBytes* out_bytes = nullptr;
  GBytes* err_bytes = nullptr;
  const gboolean communicated =
      g_subprocess_communicate(process, nullptr, nullptr, &out_bytes, &err_bytes, &error);
  if (communicated == FALSE) {
    // Reading the pipes failed; still reap pandoc before its input goes away.
    g_subprocess_wait(process, nullptr, nullptr);
  }
  const bool succeeded =
      g_subprocess_get_if_exited(process) != FALSE && g_subprocess_get_exit_status(process) == 0;
  const std::string complaint = communicated != FALSE ? bytes_text(err_bytes) : take_message(&error);
  g_clear_error(&error);
  if (out_bytes != nullptr) g_bytes_unref(out_bytes);
  if (err_bytes != nullptr) g_bytes_unref(err_bytes);
  g_object_unref(process);

  if (succeeded) return out_path;
  return Error{"Pandoc error: " + complaint};
}

}  // namespace quiltpad
