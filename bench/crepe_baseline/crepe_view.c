/* The benchmarks' baseline program: one GTK window with one web view showing
 * the bare editor page, with the document named on the command line.
 *
 *   crepe_view [--automation] PAGE_DIR [FILE]
 *
 * PAGE_DIR holds the built page; it is served under crepe://localhost/, and
 * FILE (empty without one) under crepe://localhost/document. With
 * --automation a WebDriver session can drive the view. */

#include <string.h>
#include <webkit2/webkit2.h>

static const char *page_dir;
static const char *document_path;
static WebKitWebView *view;
static GtkWidget *window;

static const char *mime_for(const char *path) {
  const char *dot = strrchr(path, '.');
  if (dot == NULL) return "application/octet-stream";
  if (strcmp(dot, ".html") == 0) return "text/html";
  if (strcmp(dot, ".js") == 0) return "text/javascript";
  if (strcmp(dot, ".css") == 0) return "text/css";
  if (strcmp(dot, ".woff2") == 0) return "font/woff2";
  if (strcmp(dot, ".svg") == 0) return "image/svg+xml";
  return "application/octet-stream";
}

static void serve(WebKitURISchemeRequest *request, gpointer unused) {
  (void)unused;
  const char *path = webkit_uri_scheme_request_get_path(request);
  char *file;
  const char *mime;
  if (strcmp(path, "/document") == 0) {
    file = g_strdup(document_path);
    mime = "text/plain; charset=utf-8";
  } else {
    if (strstr(path, "..") != NULL) path = "/missing";
    file = g_build_filename(page_dir, strcmp(path, "/") == 0 ? "/index.html" : path, NULL);
    mime = mime_for(file);
  }
  gchar *bytes = NULL;
  gsize length = 0;
  GError *error = NULL;
  if (file[0] == '\0') {
    bytes = g_strdup("");
  } else if (!g_file_get_contents(file, &bytes, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file);
    return;
  }
  GInputStream *stream = g_memory_input_stream_new_from_data(bytes, (gssize)length, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, mime);
  g_object_unref(stream);
  g_free(file);
}

static WebKitWebView *automation_view(WebKitAutomationSession *session, gpointer unused) {
  (void)session;
  (void)unused;
  return view;
}

static void automation_started(WebKitWebContext *context, WebKitAutomationSession *session, gpointer unused) {
  (void)context;
  (void)unused;
  WebKitApplicationInfo *info = webkit_application_info_new();
  webkit_application_info_set_name(info, "crepe-baseline");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), NULL);
}

static void close_view(WebKitWebView *v, gpointer unused) {
  (void)v;
  (void)unused;
  gtk_widget_destroy(window);
}

static void destroyed(GtkWidget *w, gpointer unused) {
  (void)w;
  (void)unused;
  webkit_web_view_terminate_web_process(view);
  gtk_main_quit();
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  gboolean automation = FALSE;
  int first = 1;
  if (argc > 1 && strcmp(argv[1], "--automation") == 0) {
    automation = TRUE;
    first = 2;
  }
  if (argc - first < 1) {
    g_printerr("usage: crepe_view [--automation] PAGE_DIR [FILE]\n");
    return 2;
  }
  page_dir = argv[first];
  document_path = argc - first > 1 ? argv[first + 1] : "";

  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "crepe", serve, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        "crepe");
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), NULL);
  }
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                      "is-controlled-by-automation", automation, NULL));
  g_signal_connect(view, "close", G_CALLBACK(close_view), NULL);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "crepe baseline");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 750);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(destroyed), NULL);
  webkit_web_view_load_uri(view, "crepe://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
