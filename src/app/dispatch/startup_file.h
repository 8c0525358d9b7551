// The file named on the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quiltpad {

// The first argument after the program's own path that is empty or does not
// begin with "-", unchanged; nothing when there is none. Arguments that are not
// valid UTF-8 are made valid so that they can travel to the page.
std::optional<std::string> startup_file(const std::vector<std::string>& argv);

}  // namespace quiltpad
