// The file named on the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quiltpad {

// The first argument after the program's own path that is empty or does not
// begin with "-"; nothing when there is none. It is made absolute against the
// working directory `cwd` and brought into normal form (common/absolute_path.h),
// so the page gets the same path however the user spelled it. Arguments that
// are not valid UTF-8 are made valid so that they can travel to the page.
std::optional<std::string> startup_file(const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace quiltpad
