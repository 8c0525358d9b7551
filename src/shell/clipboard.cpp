#include "shell/clipboard.h"

#include <gtk/gtk.h>

#include <optional>

namespace quiltpad {
namespace {

// A program that holds the clipboard may never answer for it, and GTK then
// waits for good: the page is answered after this long.
constexpr guint kReadAnswerMs = 3000;
constexpr const char* kNoAnswer = "The clipboard did not answer";

// One read: answered by whichever comes first, the clipboard or the timer;
// the reply is let go with that answer. The read itself goes once GTK calls back.
struct ClipboardRead {
  std::optional<PageReply> reply;
  guint timer = 0;
};

gboolean read_timeout_cb(gpointer data) {
  auto* read = static_cast<ClipboardRead*>(data);
  read->timer = 0;
  if (read->reply) read->reply->reject(kNoAnswer);
  read->reply.reset();
  return G_SOURCE_REMOVE;
}

void read_text_cb(GtkClipboard*, const gchar* text, gpointer data) {
  auto* read = static_cast<ClipboardRead*>(data);
  if (read->timer != 0) g_source_remove(read->timer);
  if (read->reply) {
    if (text != nullptr) {
      read->reply->resolve(std::string(text));
    } else {
      read->reply->reject("The clipboard holds no text");
    }
  }
  delete read;
}

}  // namespace

void read_clipboard_text(const PageReply& reply) {
  auto* read = new ClipboardRead{reply};
  read->timer = g_timeout_add(kReadAnswerMs, read_timeout_cb, read);
  gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), read_text_cb, read);
}

void write_clipboard_text(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  gtk_clipboard_store(clipboard);
}

}  // namespace quiltpad
