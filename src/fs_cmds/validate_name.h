// The rule for a name typed for a new file or folder.
#pragma once

#include <string_view>

#include "common/result.h"

namespace quiltpad {

// Refuses an empty name, "." and "..", and a name holding "/" or "\"; checked in that
// order, the first failure wins. Everything else passes unchanged (nothing is trimmed).
Status validate_name(std::string_view name);

}  // namespace quiltpad
