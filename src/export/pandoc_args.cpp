/*
 * Builds pandoc's argument lists and works out from the program's own path where its binary should
 * be. One list converts in a single run; the other two split the work into a sandboxed read to
 * JSON and a write from JSON.
 */
#include "export/pandoc_args.h"

#include <filesystem>

#include "export/lossy_utf8.h"

namespace quiltpad {

std::vector<std::string> build_pandoc_args(const std::string& format, const std::string& input_path,
                                           const std::string& out_path) {
  return {
      "-f", "gfm+tex_math_dollars", "-t", format, "-s", "-o", lossy_utf8(out_path), lossy_utf8(input_path)};
}

std::vector<std::string> build_pandoc_parse_args(const std::string& input_path) {
  return {"--sandbox", "-f", "gfm+tex_math_dollars", "-t", "json", lossy_utf8(input_path)};
}

std::vector<std::string> build_pandoc_write_args(const std::string& format, const std::string& out_path) {
  return {"-f", "json", "-t", format, "-s", "-o", lossy_utf8(out_path)};
}

Result<std::string> locate_pandoc(const std::string& executable_path) {
  const std::filesystem::path executable(executable_path);
  std::filesystem::path folder = executable.parent_path();
  // A bare name such as "app" has no parent folder and would otherwise give the relative path
  // "pandoc".
  if (executable_path.empty() || !executable.has_filename() || folder.empty()) {
    return Error{"cannot determine the folder of the program \"" + lossy_utf8(executable_path) + "\""};
  }
  // For /opt/q/deps/app the answer is /opt/q/pandoc.
  if (folder.filename() == "deps") folder = folder.parent_path();
  return (folder / "pandoc").string();
}

}  // namespace quiltpad
