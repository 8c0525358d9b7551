// Program start-up: assembles the shell and runs it until the window is gone.
#pragma once

namespace quiltpad {

// Returns the process's exit status.
int run(int argc, char** argv);

}  // namespace quiltpad
