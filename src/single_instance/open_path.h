// The file a later launch asks the running instance to open.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quiltpad {

// The first argument after argv[0] that is empty or does not begin with "-";
// nothing when there is none. The path is made absolute against the launch's
// working directory `cwd` (when known, i.e. not empty) and brought into normal
// form, so that it names the file the user meant rather than one beside the
// running instance, and compares equal to the same file reached another way.
std::optional<std::string> path_to_open(const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace quiltpad
