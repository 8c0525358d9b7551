// quiltpad-invoke NAME 'JSON-ARGS': runs one program command through the real
// dispatcher and argument extraction and prints {"ok": RESULT} or {"error": "TEXT"}.
// A test tool; worker commands run on the calling thread here.
#include <unistd.h>

#include <climits>
#include <iostream>
#include <string>
#include <vector>

#include "app/dispatch/command_table.h"

int main(int argc, char** argv) try {
  if (argc < 2) {
    std::cerr << "usage: quiltpad-invoke NAME ['JSON-ARGS' [STARTUP-ARGS...]]\n";
    return 2;
  }
  quiltpad::Json args = quiltpad::Json::object();
  if (argc >= 3) {
    args = quiltpad::Json::parse(argv[2], nullptr, false);
    if (args.is_discarded()) {
      std::cout << quiltpad::Json{{"error", "arguments are not valid JSON"}}.dump() << "\n";
      return 1;
    }
  }
  quiltpad::CommandContext context;
  // The process arguments a command sees: this tool's own path, then whatever
  // follows the JSON arguments (so get_startup_file can be exercised).
  context.argv.emplace_back(argv[0]);
  for (int i = 3; i < argc; ++i) context.argv.emplace_back(argv[i]);
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  context.executable_path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string(argv[0]);
  char cwd[PATH_MAX] = {};
  if (getcwd(cwd, sizeof cwd) != nullptr) context.working_dir = cwd;

  const quiltpad::Command* command = quiltpad::find_command(argv[1]);
  quiltpad::Json out;
  if (command == nullptr) {
    out = {{"error", "command " + std::string(argv[1]) + " not found"}};
  } else {
    auto result = command->run(args, context);
    if (result.ok()) {
      out = {{"ok", result.value()}};
    } else {
      out = {{"error", result.error()}};
    }
  }
  std::cout << out.dump(-1, ' ', false, quiltpad::Json::error_handler_t::replace) << "\n";
  return 0;
} catch (const std::exception& e) {
  std::cerr << "quiltpad-invoke: " << e.what() << "\n";
  return 1;
}
