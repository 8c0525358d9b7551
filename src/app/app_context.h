// What the shell needs to run: configuration and the embedded page.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

namespace quiltpad {

// Builds the shell's configuration on a thread with an 8 MiB stack, as the
// start-up sequence requires. Returns nothing (after writing the reason to
// standard error) when the thread or the context cannot be made.
std::optional<ShellConfig> build_app_context(bool automation);

}  // namespace quiltpad
