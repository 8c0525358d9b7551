// Keeps the web view on the page: no navigation elsewhere, no second view,
// no downloads.
#pragma once

#include <webkit2/webkit2.h>

namespace quiltpad {

void install_navigation_guard(WebKitWebView* view);

}  // namespace quiltpad
