// The window-state file: where it lives, how it reads and how it is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "window_state/window_state.h"

namespace quiltpad {

inline constexpr const char* kWindowStateFileName = ".window-state.json";

// "$XDG_CONFIG_HOME/{identifier}/.window-state.json", or the same under
// ~/.config when XDG_CONFIG_HOME is unset or empty; nothing without either.
std::optional<std::string> window_state_file_path(std::string_view identifier);

// The records in `text`; nothing unless it is a JSON object of records. Any
// layout is accepted, unknown keys are ignored and a missing field keeps its
// default; a field of the wrong type or out of range rejects the whole text.
std::optional<WindowStates> parse_window_states(std::string_view text);

// The file's exact content: two-space indentation, fields in their fixed
// order, no final line break; "{}" when there are no records.
std::string serialize_window_states(const WindowStates& states);

// The file's records; empty when it is missing, unreadable or malformed.
WindowStates read_window_state_file(const std::string& path);

// Creates the folder as needed and replaces the file's content. False on any failure.
bool write_window_state_file(const std::string& path, const WindowStates& states);

}  // namespace quiltpad
