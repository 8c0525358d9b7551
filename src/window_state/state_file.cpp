/*
 * Turns window records into JSON text and back, and finds, reads and writes the file that holds
 * them. Parsing is all or nothing: one unusable field rejects its record, one rejected record
 * rejects the whole text, and the file reader then returns an empty set. An absent key is no
 * error; its field keeps the default from WindowState.
 */
#include "window_state/state_file.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace quiltpad {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string home_folder() {
  std::string home = env_or_empty("HOME");
  if (!home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fallback size. The strings of `entry` live
  // in this buffer, so the folder is copied out before it goes.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    home = found->pw_dir;
  }
  return home;
}

// Reads `key` into `field` when present; false when present but unusable.
template <typename T>
bool read_number(const Json& record, const char* key, T& field) {
  const auto it = record.find(key);
  if (it == record.end()) return true;
  // Tested first because is_number_integer also holds for unsigned values, and one above the
  // int64_t range would not survive that branch.
  if (it->is_number_unsigned()) {
    const auto value = it->get<uint64_t>();
    // With an int32_t field, 2147483648 is refused here instead of wrapping to a negative number.
    if (value > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
    field = static_cast<T>(value);
    return true;
  }
  if (it->is_number_integer()) {
    const auto value = it->get<int64_t>();
    // For an unsigned T the minimum is 0, so a stored -1 is refused.
    if (value < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        value > static_cast<int64_t>(std::numeric_limits<T>::max())) {
      return false;
    }
    field = static_cast<T>(value);
    return true;
  }
  // Fractions end here too: 800.0 is a float to the parser, even though its value is whole.
  return false;
}

bool read_flag(const Json& record, const char* key, bool& field) {
  const auto it = record.find(key);
  if (it == record.end()) return true;
  if (!it->is_boolean()) return false;
  field = it->get<bool>();
  return true;
}

std::optional<WindowState> parse_record(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  WindowState state;
  const bool ok =
      read_number(record, "width", state.width) && read_number(record, "height", state.height) &&
      read_number(record, "x", state.x) && read_number(record, "y", state.y) &&
      read_number(record, "prev_x", state.prev_x) && read_number(record, "prev_y", state.prev_y) &&
      read_flag(record, "maximized", state.maximized) && read_flag(record, "visible", state.visible) &&
      read_flag(record, "decorated", state.decorated) && read_flag(record, "fullscreen", state.fullscreen);
  if (!ok) return std::nullopt;
  return state;
}

}  // namespace

std::optional<std::string> window_state_file_path(std::string_view identifier) {
  std::string config = env_or_empty("XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = home_folder();
    // Without a path the window-state service neither reads nor writes a file.
    if (home.empty()) return std::nullopt;
    config = home + "/.config";
  }
  return config + "/" + std::string(identifier) + "/" + kWindowStateFileName;
}

std::optional<WindowStates> parse_window_states(std::string_view text) {
  // The `false` turns parse exceptions off; bad syntax comes back as a discarded value instead.
  const Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  WindowStates states;
  for (const auto& [label, record] : root.items()) {
    auto state = parse_record(record);
    if (!state) return std::nullopt;
    states[label] = *state;
  }
  return states;
}

std::string serialize_window_states(const WindowStates& states) {
  OrderedJson root = OrderedJson::object();
  for (const auto& [label, state] : states) {
    // Each inner pair begins with a string, which makes nlohmann build an object here and not an
    // array. The ordered type keeps the keys in this sequence.
    root[label] = OrderedJson{
        {"width", state.width},
        {"height", state.height},
        {"x", state.x},
        {"y", state.y},
        {"prev_x", state.prev_x},
        {"prev_y", state.prev_y},
        {"maximized", state.maximized},
        {"visible", state.visible},
        {"decorated", state.decorated},
        {"fullscreen", state.fullscreen},
    };
  }
  // By default dump throws on text that is not valid UTF-8, such as a broken label; `replace`
  // writes U+FFFD for the bad bytes.
  return root.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

WindowStates read_window_state_file(const std::string& path) {
  g_autofree gchar* contents = nullptr;
  gsize length = 0;
  if (g_file_get_contents(path.c_str(), &contents, &length, nullptr) == FALSE) return {};
  return parse_window_states(std::string_view(contents, length)).value_or(WindowStates{});
}

bool write_window_state_file(const std::string& path, const WindowStates& states) {
  g_autofree gchar* folder = g_path_get_dirname(path.c_str());
  // A folder that already exists counts as success; the umask narrows the mode of new ones.
  if (g_mkdir_with_parents(folder, 0777) != 0) return false;
  const std::string text = serialize_window_states(states);
  // Written beside and renamed into place: a failed write keeps the old file whole.
  return g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE;
}

}  // namespace quiltpad
