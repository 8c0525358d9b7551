// Where the program keeps its state between runs (the recovery journal, the
// last session): $XDG_STATE_HOME/quiltpad, or ~/.local/state/quiltpad.
#pragma once

#include <string>

namespace quiltpad {

// The program's state folder; a relative $XDG_STATE_HOME is ignored, as if it were not set.
std::string state_folder();

}  // namespace quiltpad
