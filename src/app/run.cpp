#include "app/run.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app/app_context.h"
#include "app/config.h"
#include "app/dispatch/command_table.h"
#include "shell/window_state_service.h"
#include "single_instance/open_path.h"
#include "single_instance/single_instance.h"

namespace quiltpad {
namespace {

std::string working_dir() {
  gchar* dir = g_get_current_dir();
  std::string answer(dir);
  g_free(dir);
  return answer;
}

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
    const bool startup_file = name == "get_startup_file";
    return CommandRoute{command->thread == CommandThread::worker,
                        [command, &context, startup_file](const Json& args) {
                          auto result = command->run(args, context);
                          // The page asks for its file last: from now on, files handed over reach it.
                          if (startup_file) note_page_started();
                          return result;
                        }};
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
  context.working_dir = working_dir();

  // First of all: a later launch hands its arguments to the running instance
  // and ends before any window exists.
  auto instance = SingleInstance::start(config::kIdentifier, context.argv,
                                        [](const std::vector<std::string>& args, const std::string& cwd) {
                                          request_window_focus();
                                          if (const auto path = path_to_open(args, cwd))
                                            emit_page_event_when_ready("open-path", *path);
                                        });
  if (instance->role() == SingleInstance::Role::handed_off) return 0;

  // The shell-open, dialog and clipboard services are part of the shell; the
  // window-state service reads its file before the window exists.
  start_window_state_service(config::kIdentifier);

  const auto app = build_app_context(wants_automation(argc, argv));
  if (!app) return 101;

  WindowHooks hooks;
  hooks.show_window = [](void* window) { attach_window_state(GTK_WINDOW(window), config::kWindowLabel); };
  hooks.at_exit = [] { save_window_state_now(); };
  const int status = run_shell(*app, command_routes(std::move(context)), std::move(hooks));
  instance->release();
  return status;
}

}  // namespace quiltpad
