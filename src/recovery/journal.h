// The recovery journal: the unsaved text of every open document, one file per document, so that
// a crash or a power loss costs nothing that was typed before the editor's last pause.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quiltpad {

struct JournalEntry {
  std::string id;
  std::optional<std::string> path;  // none for an untitled document
  std::string content;
  int64_t saved_at = 0;  // milliseconds since 1970
};

// Keys in this order: id, path, content, saved_at.
void to_json(nlohmann::ordered_json& json, const JournalEntry& entry);

// $XDG_STATE_HOME/quiltpad/recovery, or ~/.local/state/quiltpad/recovery.
std::string journal_folder();

// Letters, digits and "-", 1 to 64 of them.
bool valid_journal_id(std::string_view id);

// Keeps `content` as the entry `id`, replacing its earlier text in one step (mode 0600; the folder
// is made 0700 when missing).
Status journal_write(const std::string& folder, const std::string& id, const std::optional<std::string>& path,
                     const std::string& content);

// Removes the entry `id`; an entry that is not there is no error.
Status journal_remove(const std::string& folder, const std::string& id);

// Every readable entry, oldest first. Entries that cannot be read or make no sense are skipped and
// kept; what an interrupted write left behind is removed.
Result<std::vector<JournalEntry>> journal_list(const std::string& folder);

}  // namespace quiltpad
