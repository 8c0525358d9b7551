// The program's commands: one row per command, each adapting JSON arguments to a
// typed command body and its result back to JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/worker_queue.h"
#include "last_session/last_session.h"

namespace quiltpad {

using Json = nlohmann::ordered_json;

// main: on the thread that receives calls; worker: on a worker thread beside the others;
// ordered_worker: on a worker thread, one at a time in the order of the calls (the
// commands that read or change files and folders in place of the user, whose order matters).
enum class CommandThread { main, worker, ordered_worker };

// What the dispatcher supplies itself; the page never sends it.
struct CommandContext {
  std::vector<std::string> argv;  // the process's arguments, argv[0] included
  std::string executable_path;    // absolute path of the running program
  std::string working_dir;        // the process's working directory at start (empty: unknown)
  LastSession last_session;       // where the user left off, as stored when the program started
  std::string session_file;       // where it is kept (empty: nowhere)
};

struct Command {
  std::string_view name;
  CommandThread thread;
  Result<Json> (*run)(const Json& args, const CommandContext& context);
};

std::span<const Command> command_table();

// The worker lane a command runs in; none for the main thread.
std::optional<Lane> worker_lane(CommandThread thread);

// The row for `name` (exact, case-sensitive), or nullptr.
const Command* find_command(std::string_view name);

}  // namespace quiltpad
