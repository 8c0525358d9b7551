#include "shell/dialogs.h"

#include <set>
#include <string>

#include "shell/service_args.h"

namespace quiltpad {
namespace {

void add_filters(GtkFileChooser* chooser, const nlohmann::ordered_json& args) {
  const auto it = args.find("filters");
  if (it == args.end() || !it->is_array()) return;
  for (const auto& filter : *it) {
    if (!filter.is_object()) continue;
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, service_args::text(filter, "name").value_or("").c_str());
    const auto exts = filter.find("extensions");
    if (exts != filter.end() && exts->is_array()) {
      for (const auto& ext : *exts) {
        if (!ext.is_string()) continue;
        const std::string e = ext.get<std::string>();
        gtk_file_filter_add_pattern(gtk_filter, e == "*" ? "*" : ("*." + e).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

constexpr const char* kPendingReply = "quiltpad-page-reply";

// The dialogs up now, each waiting to answer the page that asked for it.
std::set<GObject*> g_open_dialogs;

struct Pending {
  GObject* dialog;
  PageReply reply;
};

// The dialog owns the page's reply: a response answers it, and a dialog that
// goes away without one (destroyed with its window, or closed because the page
// went away) releases it, which tells the page that the call was dropped
// instead of leaving it waiting.
PageReply* hold_reply(gpointer dialog, const PageReply& reply) {
  auto* pending = new Pending{G_OBJECT(dialog), reply};
  g_open_dialogs.insert(pending->dialog);
  g_object_set_data_full(
      G_OBJECT(dialog), kPendingReply, pending, +[](gpointer p) {
        auto* gone = static_cast<Pending*>(p);
        g_open_dialogs.erase(gone->dialog);
        delete gone;
      });
  return &pending->reply;
}

void chooser_response_cb(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* reply = static_cast<PageReply*>(data);
  g_autofree gchar* file =
      response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (file != nullptr) {
    reply->resolve(std::string(file));
  } else {
    reply->resolve(nullptr);
  }
  g_object_unref(dialog);  // the reply goes with the dialog
}

void run_chooser(GtkFileChooserNative* dialog, const PageReply& reply) {
  g_signal_connect(dialog, "response", G_CALLBACK(chooser_response_cb), hold_reply(dialog, reply));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void message_response_cb(GtkDialog* dialog, gint, gpointer data) {
  static_cast<PageReply*>(data)->resolve(nullptr);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Closes every dialog up now without an answer: their replies are released.
void close_open_dialogs() {
  const std::set<GObject*> open = g_open_dialogs;
  for (GObject* dialog : open) {
    auto* pending = static_cast<Pending*>(g_object_get_data(dialog, kPendingReply));
    g_signal_handlers_disconnect_by_data(dialog, &pending->reply);
    // Released here, whoever else still holds the dialog for a while.
    g_object_set_data(dialog, kPendingReply, nullptr);
    if (GTK_IS_NATIVE_DIALOG(dialog)) {
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
      g_object_unref(dialog);
    } else {
      gtk_widget_destroy(GTK_WIDGET(dialog));
    }
  }
}

void page_load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) close_open_dialogs();
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const nlohmann::ordered_json& args, const PageReply& reply) {
  const bool folder = service_args::boolean(args, "directory").value_or(false);
  const std::string title = service_args::text(args, "title").value_or(folder ? "Open Folder" : "Open File");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent, folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (!folder) add_filters(GTK_FILE_CHOOSER(dialog), args);
  run_chooser(dialog, reply);
}

void show_save_dialog(GtkWindow* parent, const nlohmann::ordered_json& args, const PageReply& reply) {
  const std::string title = service_args::text(args, "title").value_or("Save File");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  add_filters(GTK_FILE_CHOOSER(dialog), args);
  if (const auto path = service_args::text(args, "defaultPath"); path && !path->empty()) {
    g_autofree gchar* dir = g_path_get_dirname(path->c_str());
    g_autofree gchar* name = g_path_get_basename(path->c_str());
    if (g_path_is_absolute(path->c_str())) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), dir);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name);
  }
  run_chooser(dialog, reply);
}

void show_message_dialog(GtkWindow* parent, const nlohmann::ordered_json& args, const PageReply& reply) {
  const std::string message = service_args::text(args, "message").value_or("");
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", message.c_str());
  if (const auto title = service_args::text(args, "title"))
    gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(message_response_cb), hold_reply(dialog, reply));
  gtk_widget_show(dialog);
}

void close_dialogs_with_page(WebKitWebView* view) {
  // A new page, a page whose web process ended, or the view going with its
  // window: the page that asked can no longer take the answer.
  g_signal_connect(view, "load-changed", G_CALLBACK(page_load_changed_cb), nullptr);
  g_signal_connect(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) { close_open_dialogs(); }),
      nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { close_open_dialogs(); }), nullptr);
}

}  // namespace quiltpad
