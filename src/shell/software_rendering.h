// The web view paints in software (its hardware acceleration policy is
// "never"), so nothing in the program draws with GL. Left to themselves, GTK
// and WebKit still load the system's GL driver into the program at start-up
// (Mesa's, with the LLVM compiler it links: some 50 MiB mapped and 9 MiB of
// the program's own memory) and make a GL context with a thread per core:
// GTK to pick the visuals of GL windows, WebKit to offer the web process
// GPU buffers and to find the GPU's render device. These switches keep all
// three from happening. (The web process still opens a GL display of its
// own: WebKit will not start one without it.)
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace quiltpad {

// Sets the switches in the process's environment, where GTK and WebKit read
// them; a variable the user has set keeps the user's value. Call first in the
// program, before GTK starts and before any other thread runs. Returns the
// names it set.
std::vector<std::string> prefer_software_rendering();

// Removes the switches set by prefer_software_rendering from the environment
// of the programs `context` launches: they are the program's own choice, not
// the user's, and must not reach another program the user opens.
void drop_software_rendering(GAppLaunchContext* context);

}  // namespace quiltpad
