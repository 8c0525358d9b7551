/*
 * Walks pandoc's JSON tree and changes its image nodes in place. For an image, local_picture_path
 * decides whether the source names a local file, and read_picture supplies the bytes and type for
 * a data: address. If either gives nothing, the node becomes a link instead. The count of embedded
 * pictures is passed by reference through the recursion and returned at the end.
 */
#include "export/embed_pictures.h"

#include <glib.h>

#include <filesystem>

#include "fs_cmds/picture_file.h"

namespace quiltpad {
namespace {

using nlohmann::json;

std::string percent_decoded(const std::string& text) {
  // GLib also returns null for an escaped NUL (%00), so a decoded name cannot be cut short by one.
  g_autofree gchar* decoded = g_uri_unescape_string(text.c_str(), nullptr);
  if (decoded == nullptr) return text;  // a broken escape: the text as it is
  return decoded;
}

std::string normal(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  // The second search cannot fail once the first has found a character. For " a b " the ends are 1
  // and 3, so three characters are kept.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string data_address(const Picture& picture) {
  g_autofree gchar* base64 =
      g_base64_encode(reinterpret_cast<const guchar*>(picture.bytes.data()), picture.bytes.size());
  return std::string("data:") + picture.mime + ";base64," + base64;
}

// Image: [attributes, description, [source, title]].
bool is_image(const json& node) {
  // The order of these tests matters: each one makes the next index valid, and a const json must
  // not be indexed with a key it lacks.
  return node.is_object() && node.value("t", "") == "Image" && node.contains("c") && node["c"].is_array() &&
         node["c"].size() == 3 && node["c"][2].is_array() && node["c"][2].size() == 2 &&
         node["c"][2][0].is_string();
}

void rewrite(json& node, const std::string& folder, int& embedded) {
  if (is_image(node)) {
    json& target = node["c"][2];
    const std::string source = target[0].get<std::string>();
    if (const auto path = local_picture_path(source, folder)) {
      const auto picture = read_picture(*path);
      if (picture.ok()) {
        target[0] = data_address(picture.value());
        ++embedded;
        return;
      }
    }
    // Nothing for pandoc to fetch or read: a link, which it leaves alone.
    json text = node["c"][1];
    if (!text.is_array() || text.empty()) text = json::array({{{"t", "Str"}, {"c", source}}});
    // The new value is built from copies before it replaces the node, because target refers into
    // the node being overwritten.
    node = {{"t", "Link"}, {"c", json::array({node["c"][0], text, target})}};
    return;
  }
  if (node.is_array() || node.is_object()) {
    // For an object this visits the values, so images nested in blocks, lists or tables are
    // reached whatever holds them.
    for (auto& child : node) rewrite(child, folder, embedded);
  }
}

}  // namespace

std::optional<std::string> local_picture_path(const std::string& source, const std::string& document_folder) {
  const std::string text = trimmed(source);
  g_autofree gchar* scheme = g_uri_parse_scheme(text.c_str());
  if (scheme != nullptr) {
    if (g_ascii_strcasecmp(scheme, "file") != 0) return std::nullopt;
    g_autofree gchar* host = nullptr;
    g_autofree gchar* path = g_filename_from_uri(text.c_str(), &host, nullptr);
    const bool here = host == nullptr || g_strcmp0(host, "localhost") == 0;
    if (path == nullptr || !here) return std::nullopt;
    return normal(path);
  }
  // "#" points into the document itself, and "//" starts an address with a host, so it must be
  // refused before the test for an absolute path below.
  if (text.empty() || text.starts_with('#') || text.starts_with("//")) return std::nullopt;
  // The cut comes before decoding so that an escaped mark stays in the name: "a%23b.png?x=1"
  // becomes "a#b.png".
  const std::string path = percent_decoded(text.substr(0, text.find_first_of("?#")));
  if (path.empty()) return std::nullopt;
  if (path.starts_with('/')) return normal(path);
  if (document_folder.empty()) return std::nullopt;
  // "../c.png" in a document from "/a/b" gives "/a/c.png"; the result may lie outside the
  // document's folder.
  return normal(document_folder + "/" + path);
}

int embed_pictures(nlohmann::json& document, const std::string& document_folder) {
  int embedded = 0;
  rewrite(document, document_folder, embedded);
  return embedded;
}

}  // namespace quiltpad
