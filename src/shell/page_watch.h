// Keeping the window usable whatever becomes of the page. A web process that
// ends (killed, out of memory, crashed) is reported in a bar above the page,
// and the page is loaded again; it starts as usual and takes its unsaved text
// from the recovery journal. Ctrl+Q is a close request like the window
// manager's. While no living page takes close requests, a close request
// closes the window at once. A close request the page does not take in time
// lets the user close the window anyway.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace quiltpad {

struct ShellState;

// Connects the watch to the shell's window and view. `content` is the box
// that holds the view, where the notice bar goes above it.
void install_page_watch(ShellState& shell, GtkBox* content);

// Asks the page to decide about closing (its unsaved-changes guard), or
// closes the window when no living page listens for that.
void request_close(ShellState& shell);

// The text of the notice shown above the page, "" when none shows.
std::string page_notice();

}  // namespace quiltpad
