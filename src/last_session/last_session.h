// Where the user left off: the document that was open, the folder the sidebar
// showed and, for the documents opened last, where the caret and the view
// were. One small file in the state folder, read once at start and written
// whole whenever the page has something new to keep.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace quiltpad {

// How many documents keep their place; the page lists the most recent first.
inline constexpr std::size_t kMaxPlaces = 20;

// Where a document was left: the selection (editor positions) and the view,
// told as the top-level block at the top of the view and how far, in pixels,
// the view's top was below that block's top.
struct Place {
  std::string path;
  std::int64_t anchor = 0;
  std::int64_t head = 0;
  std::int64_t block = 0;
  double offset = 0;
};

struct LastSession {
  std::optional<std::string> document;
  std::optional<std::string> folder;
  std::vector<Place> places;
};

// Keys in this order: path, anchor, head, block, offset.
void to_json(nlohmann::ordered_json& json, const Place& place);
// Keys in this order: document, folder, places.
void to_json(nlohmann::ordered_json& json, const LastSession& session);

// The session in `json` as the page sends it: `document` and `folder` text or
// null, `places` an array of places. Anything else fails with a message; the
// places beyond kMaxPlaces, and later places of a path already placed, are
// dropped.
Result<LastSession> session_from_json(const nlohmann::ordered_json& json);

// $XDG_STATE_HOME/quiltpad/session.json, or ~/.local/state/quiltpad/session.json.
std::string session_file();

// The stored session; nothing at all when the file is missing, unreadable or
// not a session. A document that is no longer a regular file and a folder
// that is no longer a folder are dropped.
LastSession read_session(const std::string& file);

// Replaces the file in one step (mode 0600; the folder is made 0700 when missing).
Status write_session(const std::string& file, const LastSession& session);

}  // namespace quiltpad
