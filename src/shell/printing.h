// window.print(): the native print dialog (printing to a PDF file is one of its
// destinations). Automation builds may print straight to a PDF file instead.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quiltpad {

void install_print_handler(WebKitWebView* view);

// The file the print dialog offers when printing to a file: its folder and its
// name without the extension (a bare name keeps the dialog's own folder).
// The page names it before each print; "" offers the dialog's defaults.
void set_print_file(const std::string& path);

}  // namespace quiltpad
