/*
 * Converts the session between its structs and JSON and keeps it in a file. JSON from either
 * source, the caller or the stored file, passes through session_from_json, where one malformed
 * field refuses the whole session. read_session then compares the document and folder with the
 * disk and clears those that no longer fit. write_session builds the full text before it touches
 * the disk, so a session that cannot be encoded leaves the old file as it was.
 */
#include "last_session/last_session.h"
#include "common/state_folder.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

#include "common/sys_error.h"

namespace quiltpad {
namespace {

using Json = nlohmann::ordered_json;

// Editor positions and block indexes are whole numbers a page can count exactly.
constexpr std::int64_t kMaxIndex = std::int64_t{1} << 53;

Error invalid(const std::string& why) { return Error{"Invalid session: " + why, ErrorKind::invalid_input}; }

// The pointer leads into `object` and is good only while that lives unchanged; null means the key
// is missing, which differs from a key holding JSON null.
const Json* field(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Text or null under `key`; a missing key reads as null.
bool nullable_text(const Json& object, const char* key, std::optional<std::string>& out) {
  const Json* value = field(object, key);
  if (value == nullptr || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

// Accepts 0 to 2^53 inclusive and leaves `out` alone on failure. A number written as 3.0 is a
// float in JSON terms here and is refused.
bool index(const Json& object, const char* key, std::int64_t& out) {
  const Json* value = field(object, key);
  if (value == nullptr || !value->is_number_integer()) return false;
  // An unsigned value too large for int64_t turns negative here, so the range test below catches
  // it: 18446744073709551615 becomes -1.
  const auto n = value->get<std::int64_t>();
  if (n < 0 || n > kMaxIndex) return false;
  out = n;
  return true;
}

// All or nothing: one missing or mistyped key gives no place. Unlike the three indexes, the offset
// may be negative or fractional.
std::optional<Place> place_from_json(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const Json* path = field(json, "path");
  const Json* offset = field(json, "offset");
  if (path == nullptr || !path->is_string() || path->get<std::string>().empty()) return std::nullopt;
  if (offset == nullptr || !offset->is_number()) return std::nullopt;
  Place place;
  place.path = path->get<std::string>();
  place.offset = offset->get<double>();
  // The JSON library writes NaN and infinity as null, and a null offset would make the next read
  // refuse the whole session.
  if (!std::isfinite(place.offset)) return std::nullopt;
  if (!index(json, "anchor", place.anchor) || !index(json, "head", place.head) ||
      !index(json, "block", place.block))
    return std::nullopt;
  return place;
}

// Follows symbolic links, so a link to a regular file counts as one; a failed stat counts as no
// match.
bool is_kind(const std::string& path, mode_t kind) {
  struct stat st {};
  return g_stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

}  // namespace

void to_json(Json& json, const Place& place) {
  json = Json{{"path", place.path},
              {"anchor", place.anchor},
              {"head", place.head},
              {"block", place.block},
              {"offset", place.offset}};
}

void to_json(Json& json, const LastSession& session) {
  // Both keys start as null so that they are present, and in order, even when unset; assigning
  // below replaces the value in place.
  json = Json{{"document", nullptr}, {"folder", nullptr}, {"places", session.places}};
  if (session.document) json["document"] = *session.document;
  if (session.folder) json["folder"] = *session.folder;
}

Result<LastSession> session_from_json(const Json& json) {
  if (!json.is_object()) return invalid("not an object");
  LastSession session;
  if (!nullable_text(json, "document", session.document)) return invalid("document is not a path");
  if (!nullable_text(json, "folder", session.folder)) return invalid("folder is not a path");
  const Json* places = field(json, "places");
  // A missing list means no places, but an explicit null fails the array test below.
  if (places == nullptr) return session;
  if (!places->is_array()) return invalid("places is not a list");
  std::set<std::string> placed;
  for (const Json& item : *places) {
    auto place = place_from_json(item);
    if (!place) return invalid("a place is not a path with its positions");
    // Each item was checked above, so a malformed one fails the session even past the limit. For a
    // repeated path the first place wins: A, B, A keeps A and B, with the positions of the first
    // A.
    if (session.places.size() == kMaxPlaces || !placed.insert(place->path).second) continue;
    session.places.push_back(std::move(*place));
  }
  return session;
}

std::string session_file() { return state_folder() + "/session.json"; }

LastSession read_session(const std::string& file) {
  gchar* bytes = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &bytes, &length, nullptr)) return {};
  const std::string text(bytes, length);
  g_free(bytes);
  // With exceptions off, bad text gives a discarded value, which is not an object and so is
  // refused by session_from_json.
  const Json json = Json::parse(text, nullptr, false);
  auto parsed = session_from_json(json);
  if (!parsed.ok()) return {};
  LastSession session = std::move(parsed).value();
  // Places are not tested against the disk; those of vanished documents stay in the list.
  if (session.document && !is_kind(*session.document, S_IFREG)) session.document.reset();
  if (session.folder && !is_kind(*session.folder, S_IFDIR)) session.folder.reset();
  return session;
}

Status write_session(const std::string& file, const LastSession& session) {
  std::string text;
  try {
    // dump() throws when a string, such as a path, is not valid UTF-8.
    text = Json(session).dump();
  } catch (const nlohmann::json::exception&) {
    return invalid_utf8("Cannot keep the session in " + file + ": ");
  }
  g_autofree gchar* folder = g_path_get_dirname(file.c_str());
  if (g_mkdir_with_parents(folder, 0700) != 0)
    return system_error("Cannot keep the session in " + file + ": ", errno);
  GError* error = nullptr;
  // CONSISTENT leaves either the old or the new text after a crash; DURABLE has the new text
  // flushed to disk before success is reported.
  const auto flags =
      static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE);
  if (!g_file_set_contents_full(file.c_str(), text.data(), static_cast<gssize>(text.size()), flags, 0600,
                                &error)) {
    Error failure{"Cannot keep the session in " + file + ": " + error->message, ErrorKind::other};
    g_error_free(error);
    return failure;
  }
  return ok_status();
}

}  // namespace quiltpad
