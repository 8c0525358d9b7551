// window.print(): the native print dialog (printing to a PDF file is one of its
// destinations). Automation builds may print straight to a PDF file instead.
#pragma once

#include <webkit2/webkit2.h>

namespace quiltpad {

void install_print_handler(WebKitWebView* view);

}  // namespace quiltpad
