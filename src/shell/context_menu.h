// The web view's own context menu: editing items only. Going back, reloading
// or opening links would leave the page and drop the document.
#pragma once

#include <webkit2/webkit2.h>

namespace quiltpad {

void install_context_menu_filter(WebKitWebView* view);

}  // namespace quiltpad
