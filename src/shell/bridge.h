// Calls from the page: checked against the page's origin and the permission
// set, then routed to a program command (main thread or worker) or a service.
#pragma once

#include <webkit2/webkit2.h>

namespace quiltpad {

inline constexpr const char* kBridgeChannel = "quiltpad";

// Registers the message channel on the view's content manager.
void install_bridge(WebKitUserContentManager* content);

}  // namespace quiltpad
