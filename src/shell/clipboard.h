// The system clipboard's text.
#pragma once

#include <string>

#include "shell/page_reply.h"

namespace quiltpad {

// Answers the clipboard's text, or an error when it holds none.
void read_clipboard_text(const PageReply& reply);

// Puts `text` on the clipboard.
void write_clipboard_text(const std::string& text);

}  // namespace quiltpad
