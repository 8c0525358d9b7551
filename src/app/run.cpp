#include "app/run.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/dispatch/command_table.h"

namespace quiltpad {
namespace {

std::string executable_path(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string(argv0);
}

// Adapts the program's command table to the shell's routes.
CommandLookup command_routes(CommandContext context) {
  return [context = std::move(context)](std::string_view name) -> std::optional<CommandRoute> {
    const Command* command = find_command(name);
    if (command == nullptr) return std::nullopt;
    return CommandRoute{command->thread == CommandThread::worker,
                        [command, &context](const Json& args) { return command->run(args, context); }};
  };
}

bool wants_automation(int argc, char** argv) {
#ifdef QUILTPAD_AUTOMATION
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  }
#else
  (void)argc;
  (void)argv;
#endif
  return false;
}

}  // namespace

int run(int argc, char** argv) {
  CommandContext context;
  context.argv.assign(argv, argv + argc);
  context.executable_path = executable_path(argv[0]);

  const auto app = build_app_context(wants_automation(argc, argv));
  if (!app) return 101;

  return run_shell(*app, command_routes(std::move(context)), WindowHooks{});
}

}  // namespace quiltpad
