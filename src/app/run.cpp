#include "app/run.h"

namespace quiltpad {

int run(int, char**) { return 0; }

}  // namespace quiltpad
