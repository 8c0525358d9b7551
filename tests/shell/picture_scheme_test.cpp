/*
 * Checks how a picture URL path becomes an absolute file path, and what the policy text for
 * pictures contains. A path that names no picture gives nullopt.
 */
#include "shell/picture_scheme.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quiltpad {
namespace {

TEST(PictureAddress, DecodesToAnAbsoluteFilePath) {
  struct Case {
    const char* url_path;
    std::optional<std::string> file;
  };
  // After the /@picture prefix goes, escapes are decoded and dots resolved: /tmp/a/../b.png
  // becomes /tmp/b.png. An encoded NUL is refused, since it would end a C path early.
  const std::vector<Case> cases = {
      {"/@picture/home/u/notes/a.png", "/home/u/notes/a.png"},
      {"/@picture/home/u/%D0%B7%D0%B0%D0%BC%D0%B5%D1%82%D0%BA%D0%B8/my%20logo.png",
       "/home/u/заметки/my logo.png"},
      {"/@picture/home/u/100%25.png", "/home/u/100%.png"},
      {"/@picture/tmp/a/../b.png", "/tmp/b.png"},
      {"/@picture/tmp/a%00.png", std::nullopt},
      {"/index.html", std::nullopt},
      {"/@pictures/x.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url_path);
    EXPECT_EQ(picture_file_path(c.url_path, "/work"), c.file);
  }
}

TEST(PictureAddress, PolicyForbidsScriptAndLoads) {
  const std::string csp = kPicturePolicy;
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(csp.find("sandbox"), std::string::npos);
  // A script-src directive would take the place of default-src 'none' for scripts, so its absence
  // matters.
  EXPECT_EQ(csp.find("script-src"), std::string::npos);
}

}  // namespace
}  // namespace quiltpad
