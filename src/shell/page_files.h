// The page's built files, compiled into the executable Brotli-compressed.
#pragma once

#include <span>

namespace quiltpad {

struct PageFile {
  const char* path;  // URL path, "/index.html", "/assets/…"
  const char* mime;
  const unsigned char* begin;  // compressed bytes
  const unsigned char* end;
};

// Defined by the generated table of the build.
std::span<const PageFile> embedded_page_files();

}  // namespace quiltpad
