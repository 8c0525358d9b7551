// The shell: one GTK window holding the web view that shows the embedded page,
// the page-host bridge and the services the page may call.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/page_files.h"

namespace quiltpad {

using Json = nlohmann::ordered_json;

// A program command as the shell sees it: where it runs and its JSON body.
struct CommandRoute {
  bool on_worker = false;
  std::function<Result<Json>(const Json& args)> run;
};

using CommandLookup = std::function<std::optional<CommandRoute>(std::string_view name)>;

struct ShellConfig {
  std::string product_name;  // "quiltpad"
  std::string version;
  std::string identifier;
  std::string title;
  int width = 0;
  int height = 0;
  std::span<const PageFile> page_files;
  bool automation = false;  // driven by WebDriver (automation builds only)
};

// Hooks a service registered before the shell runs (for example the window
// state) may set: called with the window once it exists, and once at exit.
struct WindowHooks {
  // Applies saved geometry and shows the window; the default shows it as created.
  std::function<void(void* gtk_window)> show_window;
  std::function<void()> at_exit;
};

// Builds the window and runs the event loop until the window is gone. Returns
// the process's exit status (101 when the shell cannot be built).
int run_shell(const ShellConfig& config, CommandLookup commands, WindowHooks hooks);

// Sends a host event to the page; callable from any thread. Lost when the
// page does not listen for it at that moment.
void emit_page_event(const std::string& name, const Json& payload);

// Sends a host event once the page can take it: when it has started (asked
// for its start-up file) and listens for `name`. Until then the event is held,
// in order with other held events, also across a reload of the page.
// Callable from any thread, also before the shell runs.
void emit_page_event_when_ready(const std::string& name, const Json& payload);

// The page has finished starting: events held for it may go out now.
void note_page_started();

// True once the page has been loaded again after its web process ended; main thread.
bool page_was_restarted();

// Brings the window to the front (without un-minimising it).
void request_window_focus();

}  // namespace quiltpad
