// Files and addresses dropped onto the window: the shell takes every drop that
// carries a list of addresses, so that the web view never opens a dropped
// file itself, and hands the page the dropped paths and addresses with the
// drop point ("window:drop" with {paths, addresses, x, y}).
#pragma once

#include <webkit2/webkit2.h>

namespace quiltpad {

void install_file_drop(WebKitWebView* view);

}  // namespace quiltpad
