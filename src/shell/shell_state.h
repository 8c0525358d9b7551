// What the shell's parts share while the program runs (one window, one view).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <set>
#include <string>

#include "shell/shell.h"

namespace quiltpad {

struct ShellState {
  ShellConfig config;
  CommandLookup commands;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::set<std::string> listened_events;  // events the page has subscribed to
  bool page_started = false;              // the loaded page has asked for its start-up file
  bool page_restarted = false;            // loaded again after its web process ended
  bool fullscreen = false;
  std::string cwd;
};

// The running shell; nullptr before run_shell and after it returns.
ShellState* shell_state();

// Sends the held events the page can take now; main thread.
void deliver_held_events();

// Answers one call of a shell service by the bridge table (shell/services.cpp):
// runs it when granted, refuses it when the page may not call it or it is unknown.
void call_service(ShellState& shell, const std::string& name, const Json& args, const class PageReply& reply);

}  // namespace quiltpad
