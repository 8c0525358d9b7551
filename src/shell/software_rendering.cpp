#include "shell/software_rendering.h"

#include <glib.h>

#include <array>

namespace quiltpad {
namespace {

struct Switch {
  const char* name;
  const char* value;
};

constexpr std::array kSwitches{
    // GTK probes GL at start-up to pick the visuals of GL windows; there are none.
    Switch{"GDK_GL", "disable"},
    // WebKit would share GPU buffers with the web process; software painting
    // hands over plain shared memory instead, with no GL context in the program.
    Switch{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    // WebKit asks GL for the GPU's render device to hand to the web process,
    // which paints without one; naming none spares the program the GL driver.
    Switch{"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"},
};

std::vector<std::string>& set_by_us() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

std::vector<std::string> prefer_software_rendering() {
  std::vector<std::string> names;
  for (const auto& s : kSwitches) {
    if (g_getenv(s.name) != nullptr) continue;
    g_setenv(s.name, s.value, FALSE);
    names.emplace_back(s.name);
  }
  set_by_us() = names;
  return names;
}

void drop_software_rendering(GAppLaunchContext* context) {
  for (const auto& name : set_by_us()) g_app_launch_context_unsetenv(context, name.c_str());
}

}  // namespace quiltpad
