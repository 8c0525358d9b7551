#include "export/export_pandoc.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sys_error.h"
#include "export/embed_pictures.h"
#include "export/lossy_utf8.h"
#include "export/pandoc_args.h"
#include "export/temp_markdown.h"

namespace quiltpad {
namespace {

std::string message_of(const GError* error) {
  return error != nullptr ? lossy_utf8(error->message) : "unknown error";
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

// One run of pandoc with `input` on its standard input: its standard output
// when it ends with status 0, else its error output as the failure.
Result<std::string> run_pandoc(const std::vector<const gchar*>& argv, const std::string& input) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GSubprocess) process = g_subprocess_newv(
      argv.data(),
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                    G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &error);
  if (process == nullptr) return Error{"Pandoc failed to run: " + message_of(error)};

  // Waits until pandoc has ended and closed both streams.
  g_autoptr(GBytes) in_bytes = g_bytes_new(input.data(), input.size());
  g_autoptr(GBytes) out_bytes = nullptr;
  g_autoptr(GBytes) err_bytes = nullptr;
  const gboolean communicated =
      g_subprocess_communicate(process, in_bytes, nullptr, &out_bytes, &err_bytes, &error);
  if (communicated == FALSE) {
    // Reading the pipes failed; still reap pandoc before its input goes away.
    g_subprocess_wait(process, nullptr, nullptr);
  }
  const bool succeeded =
      g_subprocess_get_if_exited(process) != FALSE && g_subprocess_get_exit_status(process) == 0;
  const std::string complaint = communicated != FALSE ? bytes_text(err_bytes) : message_of(error);
  std::string output;
  if (out_bytes != nullptr) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(out_bytes, &size));
    if (data != nullptr) output.assign(data, size);
  }

  if (succeeded) return output;
  return Error{"Pandoc error: " + complaint};
}

// The program followed by `args` (which must outlive the answer), or nothing when an argument holds a NUL
// (it would be cut short: pandoc would write to another path than asked).
std::optional<std::vector<const gchar*>> command_line(const std::string& program,
                                                      const std::vector<std::string>& args) {
  std::vector<const gchar*> argv;
  argv.push_back(program.c_str());
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) return std::nullopt;
    argv.push_back(arg.c_str());
  }
  argv.push_back(nullptr);
  return argv;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || !path.starts_with('/')) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool offered_export_format(const std::string& format) {
  return format == "docx" || format == "odt" || format == "rtf";
}

Result<std::string> export_pandoc(const std::string& markdown, const std::string& format,
                                  const std::string& out_path, const std::string& executable_path,
                                  const std::string& document_path) {
  if (!offered_export_format(format)) {
    return Error{"Cannot export to \"" + lossy_utf8(format) +
                 "\": the formats offered are docx, odt and rtf"};
  }
  auto input = TempMarkdown::create(markdown);
  if (!input.ok()) return input.failure();

  const auto pandoc = locate_pandoc(executable_path);
  if (!pandoc.ok()) return Error{"Pandoc sidecar not found: " + pandoc.error()};
  if (is_special_file(out_path)) return system_error("Pandoc failed to run: ", EINVAL);

  // Only pictures make pandoc fetch or read anything beyond its input.
  if (markdown.find("![") == std::string::npos) {
    const std::vector<std::string> args = build_pandoc_args(format, input.value().path(), out_path);
    const auto argv = command_line(pandoc.value(), args);
    if (!argv) return system_error("Pandoc failed to run: ", EINVAL);
    const auto converted = run_pandoc(*argv, {});
    if (!converted.ok()) return converted.failure();
    return out_path;
  }

  const std::vector<std::string> parse_args = build_pandoc_parse_args(input.value().path());
  const auto parse = command_line(pandoc.value(), parse_args);
  const std::vector<std::string> write_args = build_pandoc_write_args(format, out_path);
  const auto write = command_line(pandoc.value(), write_args);
  if (!parse || !write) return system_error("Pandoc failed to run: ", EINVAL);
  const auto structure = run_pandoc(*parse, {});
  if (!structure.ok()) return structure.failure();
  nlohmann::json document = nlohmann::json::parse(structure.value(), nullptr, false);
  if (document.is_discarded()) return Error{"Pandoc error: its reading of the document could not be parsed"};
  embed_pictures(document, folder_of(document_path));
  const auto converted =
      run_pandoc(*write, document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!converted.ok()) return converted.failure();
  return out_path;
}

}  // namespace quiltpad
