#include "shell/dialogs.h"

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

// The dialog owns the page's reply: a response answers it, and a dialog that
// goes away without one (destroyed with its window) releases it, which tells
// the page that the call was dropped instead of leaving it waiting.
PageReply* hold_reply(gpointer dialog, const PageReply& reply) {
  auto* pending = new PageReply(reply);
  g_object_set_data_full(
      G_OBJECT(dialog), kPendingReply, pending, +[](gpointer p) { delete static_cast<PageReply*>(p); });
  return pending;
}

void run_chooser(GtkFileChooserNative* dialog, const PageReply& reply) {
  PageReply* pending = hold_reply(dialog, reply);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     auto* r = static_cast<PageReply*>(data);
                     if (response == GTK_RESPONSE_ACCEPT) {
                       gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                       if (file != nullptr) {
                         r->resolve(std::string(file));
                         g_free(file);
                       } else {
                         r->resolve(nullptr);
                       }
                     } else {
                       r->resolve(nullptr);
                     }
                     g_object_unref(d);  // the reply goes with the dialog
                   }),
                   pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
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
    gchar* dir = g_path_get_dirname(path->c_str());
    gchar* name = g_path_get_basename(path->c_str());
    if (g_path_is_absolute(path->c_str())) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), dir);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name);
    g_free(dir);
    g_free(name);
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
  PageReply* pending = hold_reply(dialog, reply);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
                     static_cast<PageReply*>(data)->resolve(nullptr);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   pending);
  gtk_widget_show(dialog);
}

}  // namespace quiltpad
