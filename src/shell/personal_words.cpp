/*
 * Points the spelling library's folder variable at a folder of this program, while launched
 * programs get the value that was there before. keep_personal_words has to run first and only
 * once: a second run would save the program's own folder as the user's value.
 */
#include "shell/personal_words.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <optional>

namespace quiltpad {
namespace {

constexpr const char* kFolderVariable = "ENCHANT_CONFIG_DIR";

std::optional<std::string>& users_value() {
  static std::optional<std::string> value;
  return value;
}

}  // namespace

std::string personal_words_folder(const std::string& identifier) {
  g_autofree gchar* folder =
      g_build_filename(g_get_user_config_dir(), identifier.c_str(), "spelling", nullptr);
  return folder;
}

void keep_personal_words(const std::string& identifier) {
  const char* before = g_getenv(kFolderVariable);
  // Copied before g_setenv below, which may invalidate the pointer; nullopt means unset, as
  // distinct from set to "".
  users_value() = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
  const std::string folder = personal_words_folder(identifier);
  // A folder that cannot be made leaves the words of this run unsaved; the
  // checker itself still works.
  g_mkdir_with_parents(folder.c_str(), 0700);
  g_setenv(kFolderVariable, folder.c_str(), TRUE);
}

void drop_personal_words(GAppLaunchContext* context) {
  if (users_value()) {
    g_app_launch_context_setenv(context, kFolderVariable, users_value()->c_str());
  } else {
    g_app_launch_context_unsetenv(context, kFolderVariable);
  }
}

}  // namespace quiltpad
