#include "shell/printing.h"

#include <gtk/gtk.h>

#include <string>

namespace quiltpad {
namespace {

std::string g_print_file;

// The settings the dialog starts from: "Print to File" writes a PDF named
// after the document, in the document's folder.
GtkPrintSettings* suggested_settings() {
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  if (g_print_file.empty()) return settings;
  g_autofree gchar* base = g_path_get_basename(g_print_file.c_str());
  std::string name = base;
  if (name.size() > 4 && name.ends_with(".pdf")) name.resize(name.size() - 4);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, name.c_str());
  if (g_path_is_absolute(g_print_file.c_str())) {
    g_autofree gchar* dir = g_path_get_dirname(g_print_file.c_str());
    g_autofree gchar* dir_uri = g_filename_to_uri(dir, nullptr, nullptr);
    g_autofree gchar* uri = g_filename_to_uri(g_print_file.c_str(), nullptr, nullptr);
    if (dir_uri != nullptr) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR, dir_uri);
    if (uri != nullptr) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  }
  return settings;
}

gboolean print_cb(WebKitWebView*, WebKitPrintOperation* operation, gpointer) {
#ifdef QUILTPAD_AUTOMATION
  // Tests name a PDF file to print to, so no dialog waits for a person.
  const char* target = g_getenv("QUILTPAD_PRINT_TO_PDF");
  if (target != nullptr && *target != '\0') {
    g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    g_autofree gchar* uri = g_filename_to_uri(target, nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    webkit_print_operation_set_print_settings(operation, settings);
    webkit_print_operation_print(operation);
    return TRUE;
  }
#endif
  g_autoptr(GtkPrintSettings) settings = suggested_settings();
  webkit_print_operation_set_print_settings(operation, settings);
  return FALSE;  // WebKit shows the native print dialog, starting from these settings
}

}  // namespace

void install_print_handler(WebKitWebView* view) {
  g_signal_connect(view, "print", G_CALLBACK(print_cb), nullptr);
}

void set_print_file(const std::string& path) { g_print_file = path; }

}  // namespace quiltpad
