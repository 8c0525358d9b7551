// Pictures of the open document, served to the page under its own origin:
// quiltpad://localhost/@picture/<path, percent-encoded>. Only picture files are
// served, read-only, each with its own type; nothing else of the disk is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace quiltpad {

inline constexpr std::string_view kPicturePrefix = "/@picture/";

// What picture responses carry: an SVG can never run script or load anything,
// even if it were ever shown as a document.
inline constexpr const char* kPicturePolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

// The file path a picture URL path names: percent-decoded, made absolute against
// `cwd`; nullopt for a path outside the prefix or one that decodes to a NUL byte.
std::optional<std::string> picture_file_path(std::string_view url_path, const std::string& cwd);

// Answers the request for a picture URL path; the file is read on a worker thread.
void serve_picture(WebKitURISchemeRequest* request, std::string_view url_path, const std::string& cwd);

}  // namespace quiltpad
