/*
 * Picks the state folder from the environment and only builds its name; nothing here creates the
 * folder.
 */
#include "common/state_folder.h"

#include <glib.h>

#include <cstdlib>

namespace quiltpad {

std::string state_folder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/quiltpad";
  const char* home = std::getenv("HOME");
  // An empty $HOME is treated like a missing one, and GLib is asked instead.
  return std::string(home != nullptr && home[0] != '\0' ? home : g_get_home_dir()) + "/.local/state/quiltpad";
}

}  // namespace quiltpad
