#include "shell/clipboard.h"

#include <gtk/gtk.h>

namespace quiltpad {

void read_clipboard_text(const PageReply& reply) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_text(
      clipboard,
      +[](GtkClipboard*, const gchar* text, gpointer data) {
        auto* r = static_cast<PageReply*>(data);
        if (text != nullptr) {
          r->resolve(std::string(text));
        } else {
          r->reject("The clipboard holds no text");
        }
        delete r;
      },
      new PageReply(reply));
}

void write_clipboard_text(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  gtk_clipboard_store(clipboard);
}

}  // namespace quiltpad
