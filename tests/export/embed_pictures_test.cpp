/*
 * Checks how picture sources become local paths, and how a parsed document is rewritten so that
 * local pictures travel inside it. One test feeds a table of sources and folders to
 * local_picture_path. The other builds a tree with image(), lets embed_pictures change it in
 * place, and reads the same tree back.
 */
#include "export/embed_pictures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/scratch.h"

namespace quiltpad {
namespace {

using nlohmann::json;

TEST(LocalPicturePath, SourcesNameFilesBesideTheDocumentOrNothing) {
  struct Case {
    const char* source;
    const char* folder;
    std::optional<std::string> path;
  };
  // The expected paths need no files on disk. For example, "../.bash_history" in "/home/u/notes"
  // drops "notes" and gives "/home/u/.bash_history".
  const Case cases[] = {
      {"img/a.png", "/home/u/notes", "/home/u/notes/img/a.png"},
      {"../.bash_history", "/home/u/notes", "/home/u/.bash_history"},
      {"./a.png?size=2#top", "/n", "/n/a.png"},
      {"my%20pic.png", "/n", "/n/my pic.png"},
      {"  spaced.png \n", "/n", "/n/spaced.png"},
      {"/abs/../pic.png", "/n", "/pic.png"},
      {"/abs/pic.png", "", "/abs/pic.png"},
      {"file:///home/u/a%C3%A9.png", "/n", "/home/u/a\xC3\xA9.png"},
      {"file://localhost/x.png", "/n", "/x.png"},
      {"file://elsewhere/x.png", "/n", std::nullopt},
      {"rel.png", "", std::nullopt},  // an untitled document has no folder
      {"http://127.0.0.1:9/a.png", "/n", std::nullopt},
      {"HTTPS://example.org/a.png", "/n", std::nullopt},
      {"data:image/png;base64,AAAA", "/n", std::nullopt},
      {"//example.org/a.png", "/n", std::nullopt},
      {"#fragment", "/n", std::nullopt},
      {"", "/n", std::nullopt},
      {"?only-a-query", "/n", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local_picture_path(c.source, c.folder), c.path) << c.source;
  }
}

// Builds an Image node in pandoc's JSON layout: c holds attributes, description and the pair of
// source and title, so c[2][0] is the address. An empty description leaves c[1] an empty array.
json image(const std::string& source, const std::string& description) {
  json alt = json::array();
  if (!description.empty()) alt.push_back({{"t", "Str"}, {"c", description}});
  return {{"t", "Image"},
          {"c", json::array(
                    {json::array({"", json::array(), json::array()}), alt, json::array({source, "title"})})}};
}

TEST(EmbedPictures, PicturesBecomeDataAddressesAndEverythingElseALinkToItsSource) {
  test::ScratchDir dir;
  test::write_file(dir / "dot.gif", "GIF89a tiny");
  // A picture's name with plain text inside: it must become a link, so the name alone does not
  // make a picture.
  test::write_file(dir / "notes.png", "plain words in a picture's name\n");
  json document = {
      {"blocks",
       json::array({{{"t", "Para"},
                     {"c", json::array({image("dot.gif", "a dot"), image("notes.png", ""),
                                        image("http://x/y.png", "web"), image("missing.png", "gone")})}}})}};

  // The count covers embedded pictures: dot.gif is the one success among four.
  EXPECT_EQ(embed_pictures(document, dir.path()), 1);

  const json& inlines = document["blocks"][0]["c"];
  EXPECT_EQ(inlines[0]["t"], "Image");
  EXPECT_EQ(inlines[0]["c"][2][0], "data:image/gif;base64,R0lGODlhIHRpbnk=");
  EXPECT_EQ(inlines[0]["c"][2][1], "title");
  EXPECT_EQ(inlines[0]["c"][1][0]["c"], "a dot");
  struct Linked {
    size_t at;
    const char* source;
    const char* text;
  };
  // notes.png had no description, so its source serves as the link text.
  for (const Linked& l : {Linked{1, "notes.png", "notes.png"}, Linked{2, "http://x/y.png", "web"},
                          Linked{3, "missing.png", "gone"}}) {
    SCOPED_TRACE(l.source);
    EXPECT_EQ(inlines[l.at]["t"], "Link");
    EXPECT_EQ(inlines[l.at]["c"][2], json::array({l.source, "title"}));
    EXPECT_EQ(inlines[l.at]["c"][1][0]["c"], l.text);
  }
}

}  // namespace
}  // namespace quiltpad
