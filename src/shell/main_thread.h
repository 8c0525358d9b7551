// Running work on the main thread, the one that owns GTK and WebKit.
#pragma once

#include <functional>

namespace quiltpad {

// Queues `work` to run on the main loop; callable from any thread. (Before the
// loop runs, g_main_context_invoke would run it inline on the caller: an idle
// source always waits for the loop.)
void post_to_main(std::function<void()> work);

}  // namespace quiltpad
