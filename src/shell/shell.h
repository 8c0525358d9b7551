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
#include "common/worker_queue.h"
#include "shell/page_files.h"

namespace quiltpad {

using Json = nlohmann::ordered_json;

// A program command as the shell sees it: where it runs and its JSON body.
struct CommandRoute {
  // The worker lane it runs in; none: on the main thread, answered before the next call is read.
  std::optional<Lane> worker;
  std::function<Result<Json>(const Json& args)> run;
};

using CommandLookup = std::function<std::optional<CommandRoute>(std::string_view name)>;

struct ShellConfig {
  std::string product_name;  // "quiltpad"
  std::string version;
  std::string identifier;
  std::string title;
  std::string window_label;  // names the window's record in the window-state file
  int width = 0;
  int height = 0;
  std::span<const PageFile> page_files;
  bool automation = false;   // driven by WebDriver (automation builds only)
  std::string startup_file;  // the document named on the command line (else the one left open), absolute;
                             // empty without one
  std::string
      startup_view;  // where the view was left in it: JSON {"block": N, "offset": px}; empty: at its top
};

// Makes the window reopen where and as the user left it: loads the records of
// the window-state file of `identifier` now, before any window exists; the
// shell then shows its window with the saved record and writes the file at
// exit. Without this call the window shows as configured and nothing is kept.
void keep_window_state(const std::string& identifier);

// Builds the window and runs the event loop until the window is gone. Returns
// the process's exit status (101 when the shell cannot be built).
int run_shell(const ShellConfig& config, CommandLookup commands);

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
