// Serving the embedded page under the program's own URI scheme.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/page_files.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace quiltpad {

inline constexpr const char* kPageScheme = "quiltpad";
inline constexpr const char* kPageOrigin = "quiltpad://localhost";
inline constexpr const char* kPageUrl = "quiltpad://localhost/index.html";
// The beginning of the start-up document as text; its header tells whether
// that is the whole file ("complete") or not ("partial").
inline constexpr std::string_view kDocumentHeadPath = "/startup-document.md";
inline constexpr const char* kDocumentHeadHeader = "X-Document-Head";
inline constexpr const char* kDocumentPathHeader = "X-Document-Path";  // the document's path, percent-encoded
inline constexpr const char* kDocumentViewHeader = "X-Document-View";  // where its view was left, when known

// The policy every page response carries: nothing but the page's own files,
// no inline or evaluated script, no frames, no plug-ins, no form posts.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self' blob:; media-src 'self'; worker-src 'self' blob:; frame-src "
    "'none'; "
    "child-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

// Finds the embedded file for a URL path ("/" means "/index.html").
const PageFile* find_page_file(std::span<const PageFile> files, std::string_view url_path);

// The file's original bytes; empty with ok=false when the data is corrupt.
std::string decompress_page_file(const PageFile& file, bool& ok);

// Registers the scheme on the context; `files` must outlive it.
void register_page_scheme(WebKitWebContext* context, std::span<const PageFile> files);

}  // namespace quiltpad
