/*
 * Checks that software rendering is switched on through three environment variables without
 * overriding what the user set, and that opened programs see the user's values alone. Each case
 * sets the starting environment, calls prefer_software_rendering and compares the process
 * environment, then calls drop_software_rendering on a launch context and compares what a child
 * would get. Both readings use the same map type, in which nullopt means unset and an empty string
 * means set but empty.
 */
#include "shell/software_rendering.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quiltpad {
namespace {

using Vars = std::map<std::string, std::optional<std::string>>;

const std::vector<std::string> kNames{"GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER",
                                      "WEBKIT_WEB_RENDER_DEVICE_FILE"};

// Reads the process's own environment and stores an entry for unset names too, so that whole maps
// can be compared with ==.
Vars ours() {
  Vars out;
  for (const auto& n : kNames) {
    const char* v = g_getenv(n.c_str());
    out[n] = v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  }
  return out;
}

// What a program opened through `context` finds in its environment.
Vars launched(GAppLaunchContext* context) {
  Vars out;
  gchar** env = g_app_launch_context_get_environment(context);
  for (const auto& n : kNames) {
    const char* v = g_environ_getenv(env, n.c_str());
    out[n] = v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  }
  g_strfreev(env);
  return out;
}

TEST(SoftwareRendering, TheUsersSettingsWinAndOnlyTheUsersReachOpenedPrograms) {
  struct Case {
    const char* what;
    Vars before;
    Vars program;
    Vars opened;
  };
  const std::optional<std::string> none;
  // In the second case GDK_GL=gles and the renderer's 0 survive, while the unset device variable
  // becomes /dev/null for this process and is absent again for opened programs. In the third the
  // empty device string counts as a choice and stays in both.
  const std::vector<Case> cases{
      {"nothing set",
       {{"GDK_GL", none}, {"WEBKIT_DISABLE_DMABUF_RENDERER", none}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", none}},
       {{"GDK_GL", "disable"},
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
        {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"}},
       {{"GDK_GL", none}, {"WEBKIT_DISABLE_DMABUF_RENDERER", none}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", none}}},
      {"the user chose the renderer and a GL mode",
       {{"GDK_GL", "gles"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", none}},
       {{"GDK_GL", "gles"},
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "0"},
        {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"}},
       {{"GDK_GL", "gles"},
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "0"},
        {"WEBKIT_WEB_RENDER_DEVICE_FILE", none}}},
      {"the user named a render device, even an empty one",
       {{"GDK_GL", none}, {"WEBKIT_DISABLE_DMABUF_RENDERER", none}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", ""}},
       {{"GDK_GL", "disable"},
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
        {"WEBKIT_WEB_RENDER_DEVICE_FILE", ""}},
       {{"GDK_GL", none}, {"WEBKIT_DISABLE_DMABUF_RENDERER", none}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", ""}}},
  };
  for (const auto& c : cases) {
    // Every case lists all three names, because values set during the previous case are still in
    // the process environment.
    for (const auto& [name, value] : c.before) {
      if (value)
        g_setenv(name.c_str(), value->c_str(), TRUE);
      else
        g_unsetenv(name.c_str());
    }
    prefer_software_rendering();
    EXPECT_EQ(ours(), c.program) << c.what;
    g_autoptr(GAppLaunchContext) context = g_app_launch_context_new();
    drop_software_rendering(context);
    EXPECT_EQ(launched(context), c.opened) << c.what;
  }
}

}  // namespace
}  // namespace quiltpad
