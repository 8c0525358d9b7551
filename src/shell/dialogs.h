// Native open, save and message dialogs, answered asynchronously.
#pragma once

#include <gtk/gtk.h>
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

}  // namespace quiltpad
