#include "shell/file_drop.h"

#include <string>

#include "shell/shell.h"

namespace quiltpad {
namespace {

constexpr const char* kDropEvent = "window:drop";

// The drop this shell has claimed and whose addresses it is waiting for.
struct PendingDrop {
  bool waiting = false;
  int x = 0;
  int y = 0;
};

PendingDrop g_drop;

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  }
  return false;
}

gboolean drag_drop_cb(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  // A drag inside the page (a picture or a link moved in the text) and one
  // without addresses stay the web view's own.
  if (gtk_drag_get_source_widget(context) != nullptr || !offers_uri_list(context)) return FALSE;
  g_drop = PendingDrop{true, x, y};
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void drag_data_received_cb(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                           guint, guint time, gpointer) {
  if (!g_drop.waiting) return;  // data the web view asked for while the pointer moved
  g_drop.waiting = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  Json paths = Json::array();
  Json addresses = Json::array();
  g_auto(GStrv) uris = data != nullptr ? gtk_selection_data_get_uris(data) : nullptr;
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    g_autofree gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path != nullptr) {
      paths.push_back(path);
    } else {
      addresses.push_back(*uri);
    }
  }
  gtk_drag_finish(context, TRUE, FALSE, time);
  // The page works in its own pixels: the zoom scales them.
  const double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(widget));
  const double scale = zoom > 0 ? zoom : 1;
  emit_page_event(kDropEvent, Json{{"paths", paths},
                                   {"addresses", addresses},
                                   {"x", static_cast<double>(g_drop.x) / scale},
                                   {"y", static_cast<double>(g_drop.y) / scale}});
}

}  // namespace

void install_file_drop(WebKitWebView* view) {
  g_signal_connect(view, "drag-drop", G_CALLBACK(drag_drop_cb), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(drag_data_received_cb), nullptr);
}

}  // namespace quiltpad
