#include "shell/printing.h"

#include <gtk/gtk.h>

#include <string>

namespace quiltpad {
namespace {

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
  (void)operation;
  return FALSE;  // WebKit shows the native print dialog
}

}  // namespace

void install_print_handler(WebKitWebView* view) {
  g_signal_connect(view, "print", G_CALLBACK(print_cb), nullptr);
}

}  // namespace quiltpad
