// Native open, save and message dialogs, answered asynchronously.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include "shell/page_reply.h"

namespace quiltpad {

// args: title?, filters? [{name, extensions[]}], directory? (folder selection).
// Answers the chosen path, or null when the user cancels.
void show_open_dialog(GtkWindow* parent, const nlohmann::ordered_json& args, const PageReply& reply);

// args: title?, filters?, defaultPath?. Answers the chosen path or null.
void show_save_dialog(GtkWindow* parent, const nlohmann::ordered_json& args, const PageReply& reply);

// args: message, title?. Answers null once the user dismissed it.
void show_message_dialog(GtkWindow* parent, const nlohmann::ordered_json& args, const PageReply& reply);

// Dialogs still up when the page that asked for them goes away (a new page
// loads, its web process ends, the view is destroyed) are closed, and their
// replies released.
void close_dialogs_with_page(WebKitWebView* view);

}  // namespace quiltpad
