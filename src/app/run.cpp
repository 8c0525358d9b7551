#include "app/run.h"

#include <glib.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/config.h"
#include "app/dispatch/command_table.h"
#include "app/dispatch/startup_file.h"
#include "last_session/last_session.h"
#include "shell/personal_words.h"
#include "shell/software_rendering.h"
#include "single_instance/open_path.h"
#include "single_instance/single_instance.h"

namespace quiltpad {
namespace {

std::string working_dir() {
  g_autofree gchar* dir = g_get_current_dir();
  return dir;
}

std::string executable_path(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string(argv0);
}

// The document the page last read or saved as its own, for a page loaded
// again after its web process ended. Read on workers, asked on the main thread.
class ShownDocument {
 public:
  void note(const Json& args) {
    const auto it = args.find("path");
    if (it == args.end() || !it->is_string()) return;
    const std::lock_guard lock(mutex_);
    path_ = it->get<std::string>();
  }
  std::string path() {
    const std::lock_guard lock(mutex_);
    return path_;
  }

 private:
  std::mutex mutex_;
  std::string path_;
};

// Adapts the program's command table to the shell's routes.
CommandLookup command_routes(CommandContext context) {
  auto shown = std::make_shared<ShownDocument>();
  return [context = std::move(context), shown](std::string_view name) -> std::optional<CommandRoute> {
    const Command* command = find_command(name);
    if (command == nullptr) return std::nullopt;
    const bool startup_file = name == "get_startup_file";
    // Documents are read with read_file_meta; saves that carry what the page
    // knew of the file are the document's own (an HTML export carries nothing).
    const bool reads_document = name == "read_file_meta";
    const bool saves_document = name == "save_file";
    return CommandRoute{
        worker_lane(command->thread),
        [command, &context, shown, startup_file, reads_document, saves_document](const Json& args) {
          if (startup_file && page_was_restarted()) {
            // A page loaded again opens what the user was looking at.
            note_page_started();
            if (const std::string path = shown->path(); !path.empty()) return Result<Json>(Json(path));
          }
          auto result = command->run(args, context);
          if (result.ok() && (reads_document || (saves_document && args.contains("expected"))))
            shown->note(args);
          // The page asks for its file last: from now on, files handed over reach it.
          if (startup_file) note_page_started();
          return result;
        }};
  };
}

// Where the view of `path` was left, as the first screen reads it; empty when not kept.
std::string view_of(const LastSession& session, const std::string& path) {
  for (const Place& place : session.places) {
    if (!path.empty() && place.path == path)
      return Json{{"block", place.block}, {"offset", place.offset}}.dump();
  }
  return {};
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
  // Before GTK, WebKit or any thread starts: they read these switches once.
  prefer_software_rendering();
  keep_personal_words(config::kIdentifier);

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
  keep_window_state(config::kIdentifier);

  auto app = build_app_context(wants_automation(argc, argv));
  if (!app) return 101;
  // Where the user left off; a file on the command line takes the place of the document left open.
  context.session_file = session_file();
  context.last_session = read_session(context.session_file);
  const auto named = startup_file(context.argv, context.working_dir);
  app->startup_file = named.value_or(context.last_session.document.value_or(std::string()));
  // Its first screen is served with the page, before the editor is built, at the view it was left with.
  app->startup_view = view_of(context.last_session, app->startup_file);

  const int status = run_shell(*app, command_routes(std::move(context)));
  instance->release();
  return status;
}

}  // namespace quiltpad
