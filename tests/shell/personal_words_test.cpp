/*
 * Checks that the spelling folder sits under the user's config directory, is made with owner-only
 * access and is published through one environment variable, while opened programs get that
 * variable as it stood before. keep_personal_words changes the process environment, then
 * drop_personal_words works on a single GAppLaunchContext, whose resulting environment is read
 * back. The order matters, because there is nothing to drop until the folder has been published.
 */
#include "shell/personal_words.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quiltpad {
namespace {

constexpr const char* kVariable = "ENCHANT_CONFIG_DIR";

std::optional<std::string> launched_value(GAppLaunchContext* context) {
  gchar** env = g_app_launch_context_get_environment(context);
  // The pointer leads into env, so the text is copied before g_strfreev frees the array.
  const char* v = g_environ_getenv(env, kVariable);
  std::optional<std::string> out = v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  g_strfreev(env);
  return out;
}

TEST(PersonalWords, LiveInAPrivateFolderOfTheProgramThatOpenedProgramsDoNotInherit) {
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("words-" + std::to_string(getpid()));
  g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
  // GLib reads the variable once per process; each test runs in a process of its own.
  ASSERT_EQ(std::string(g_get_user_config_dir()), config.string());
  const std::string folder = config.string() + "/org.example.Notes/spelling";
  EXPECT_EQ(personal_words_folder("org.example.Notes"), folder);

  struct Case {
    const char* what;
    std::optional<std::string> users;
  };
  // The second case shows that a value already set is replaced for this process yet still reaches
  // launched programs.
  for (const Case& c : {Case{"nothing set", std::nullopt}, Case{"the user's own folder", "/home/u/words"}}) {
    SCOPED_TRACE(c.what);
    if (c.users) {
      g_setenv(kVariable, c.users->c_str(), TRUE);
    } else {
      g_unsetenv(kVariable);
    }
    keep_personal_words("org.example.Notes");
    EXPECT_STREQ(g_getenv(kVariable), folder.c_str());
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask strips the file type bits, leaving the permissions to compare.
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    g_autoptr(GAppLaunchContext) context = g_app_launch_context_new();
    drop_personal_words(context);
    EXPECT_EQ(launched_value(context), c.users);
  }
  g_unsetenv(kVariable);
  std::filesystem::remove_all(config);
}

}  // namespace
}  // namespace quiltpad
