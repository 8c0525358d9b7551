// Calls from the page: checked against the page's origin and the permission
// set, then routed to a program command (main thread or worker) or a service.
#pragma once

#include <webkit2/webkit2.h>

namespace quiltpad {

inline constexpr const char* kBridgeChannel = "quiltpad";

// Registers the message channel on the view's content manager.
void install_bridge(WebKitUserContentManager* content);

// Runs the main loop until the file commands under way and those waiting for
// them have ended: a save the page was told of is written whole before the
// program ends. Their answers go nowhere once the page is gone.
void finish_ordered_commands();

}  // namespace quiltpad
