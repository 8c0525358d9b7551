// The window-state file reader on arbitrary text: it never crashes, and whatever it accepts
// survives being written out and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "window_state/state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto states = quiltpad::parse_window_states(text);
  if (!states) return 0;
  const std::string written = quiltpad::serialize_window_states(*states);
  const auto again = quiltpad::parse_window_states(written);
  if (!again || *again != *states) std::abort();
  if (quiltpad::serialize_window_states(*again) != written) std::abort();
  return 0;
}
