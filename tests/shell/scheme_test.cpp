/*
 * Checks the page files built into the program: they are listed by embedded_page_files, looked up
 * by URL path with find_page_file and unpacked by decompress_page_file, which reports success
 * through its bool argument. The content security policy text is checked alongside them.
 */
#include "shell/scheme.h"

#include <gtest/gtest.h>

#include <string>

namespace quiltpad {
namespace {

TEST(EmbeddedPage, EveryFileDecompressesAndIndexIsTheEntry) {
  const auto files = embedded_page_files();
  ASSERT_FALSE(files.empty());
  for (const PageFile& file : files) {
    // Starts as false, so a decompressor that never writes the flag fails the test.
    bool ok = false;
    const std::string bytes = decompress_page_file(file, ok);
    EXPECT_TRUE(ok) << file.path;
    EXPECT_EQ(file.path[0], '/') << file.path;
  }
  const PageFile* index = find_page_file(files, "/");
  ASSERT_NE(index, nullptr);
  EXPECT_STREQ(index->path, "/index.html");
  EXPECT_STREQ(index->mime, "text/html; charset=utf-8");
  bool ok = false;
  const std::string html = decompress_page_file(*index, ok);
  EXPECT_NE(html.find("<div id=\"editor\""), std::string::npos);
  // Scripts come only from files, never inline.
  EXPECT_EQ(html.find("<script>"), std::string::npos);
}

TEST(EmbeddedPage, ScriptsAreServedAsJavaScript) {
  int scripts = 0;
  for (const PageFile& file : embedded_page_files()) {
    const std::string path = file.path;
    // The length test keeps size() - 3 from wrapping around on short paths, and it also passes
    // over a bare \".js\".
    if (path.size() > 3 && path.substr(path.size() - 3) == ".js") {
      EXPECT_STREQ(file.mime, "text/javascript; charset=utf-8") << path;
      ++scripts;
    }
  }
  // Without this the test would pass when the list holds no script at all.
  EXPECT_GT(scripts, 0);
}

TEST(EmbeddedPage, UnknownPathsAreNotFound) {
  EXPECT_EQ(find_page_file(embedded_page_files(), "/nope.js"), nullptr);
  EXPECT_EQ(find_page_file(embedded_page_files(), "/../etc/passwd"), nullptr);
}

TEST(EmbeddedPage, CorruptDataIsRefused) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
  const PageFile bad{"/bad", "text/plain", junk, junk + sizeof junk};
  // Starts as true, the opposite of the expected result, so the refusal has to be written by the
  // call.
  bool ok = true;
  EXPECT_TRUE(decompress_page_file(bad, ok).empty());
  EXPECT_FALSE(ok);
}

TEST(EmbeddedPage, PolicyForbidsInlineScriptFramesAndForms) {
  const std::string csp = kContentSecurityPolicy;
  // The semicolon is part of the search: it shows that 'self' ends the directive and no further
  // source follows.
  EXPECT_NE(csp.find("script-src 'self';"), std::string::npos);
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
  EXPECT_NE(csp.find("frame-src 'none'"), std::string::npos);
  EXPECT_NE(csp.find("form-action 'none'"), std::string::npos);
  EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
}

}  // namespace
}  // namespace quiltpad
