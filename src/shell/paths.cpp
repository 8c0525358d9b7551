/*
 * Splits and rebuilds slash-separated paths as plain strings. dirname, basename and extname drop
 * trailing slashes first, so "/a/b/" and "/a/b" give the same parts. join and resolve only put
 * pieces together and leave the clean-up to normalize, which works on a list of segments.
 */
#include "shell/paths.h"

#include <sstream>

namespace quiltpad::paths {
namespace {

// Stops at one character, so "///" becomes "/" and the root is not reduced to "".
std::string strip_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string dirname(const std::string& path) {
  const std::string p = strip_trailing_slashes(path);
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return p.size() == 1 ? "" : "/";
  // Stripped again for repeated slashes: "/a//b" is cut to "/a/", then to "/a".
  return strip_trailing_slashes(p.substr(0, slash));
}

std::string basename(const std::string& path) {
  const std::string p = strip_trailing_slashes(path);
  if (p == "/") return "";
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string extname(const std::string& path) {
  const std::string name = basename(path);
  const size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".profile" gives "", "a.tar.gz" gives
  // "gz".
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

bool is_absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (is_absolute(part) || out.empty()) {
      out = part;
    } else {
      if (out.back() != '/') out += '/';
      out += part;
    }
  }
  return normalize(out);
}

std::string normalize(const std::string& path) {
  if (path.empty()) return "";
  const bool absolute = is_absolute(path);
  std::vector<std::string> segments;
  std::stringstream stream(path);
  std::string segment;
  while (std::getline(stream, segment, '/')) {
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A kept ".." cannot be cancelled by the next one: "a/../../b" gives "../b". At the root it
      // is dropped: "/../a" gives "/a".
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
      } else if (!absolute) {
        segments.emplace_back("..");
      }
      continue;
    }
    segments.emplace_back(segment);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out += segments[i];
  }
  return out.empty() ? "." : out;
}

std::string resolve(const std::string& path, const std::string& cwd) {
  // An empty `cwd` acts as the root: "a" becomes "/a".
  return normalize(is_absolute(path) ? path : cwd + "/" + path);
}

}  // namespace quiltpad::paths
