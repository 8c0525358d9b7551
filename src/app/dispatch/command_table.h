// The program's commands: one row per command, each adapting JSON arguments to a
// typed command body and its result back to JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quiltpad {

using Json = nlohmann::ordered_json;

enum class CommandThread { main, worker };

// What the dispatcher supplies itself; the page never sends it.
struct CommandContext {
  std::vector<std::string> argv;  // the process's arguments, argv[0] included
  std::string executable_path;    // absolute path of the running program
  std::string working_dir;        // the process's working directory at start (empty: unknown)
};

struct Command {
  std::string_view name;
  CommandThread thread;
  Result<Json> (*run)(const Json& args, const CommandContext& context);
};

std::span<const Command> command_table();

// The row for `name` (exact, case-sensitive), or nullptr.
const Command* find_command(std::string_view name);

}  // namespace quiltpad
