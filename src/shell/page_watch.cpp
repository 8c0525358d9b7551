#include "shell/page_watch.h"

#include <deque>

#include "shell/scheme.h"
#include "shell/shell_state.h"

namespace quiltpad {
namespace {

constexpr const char* kCloseRequestedEvent = "window:close-requested";
// How long a page may take to receive a close request before the user is
// offered to close the window without it.
constexpr guint kCloseAnswerSeconds = 6;
// A page that keeps dying is not loaded again by itself: three ends within
// this many seconds.
constexpr gint64 kCrashWindowSeconds = 60;
constexpr size_t kCrashesBeforeGivingUp = 3;
constexpr guint kNoticeSeconds = 30;

constexpr const char* kCrashedText =
    "Страница редактора аварийно завершилась и перезапущена; несохранённый текст восстанавливается из "
    "журнала.";
constexpr const char* kOutOfMemoryText =
    "Странице редактора не хватило памяти, она перезапущена; несохранённый текст восстанавливается из "
    "журнала.";
constexpr const char* kGaveUpText =
    "Страница редактора раз за разом аварийно завершается. Несохранённый текст остался в журнале; окно можно "
    "закрыть или перезапустить страницу.";
constexpr const char* kRestartLabel = "Перезапустить";
constexpr const char* kUnresponsiveText = "Страница редактора не отвечает.";
constexpr const char* kUnresponsiveDetail =
    "Можно подождать ещё или закрыть окно. Текст, набранный после последней записи в журнал восстановления, "
    "при закрытии может пропасть.";
constexpr const char* kWaitLabel = "Подождать";
constexpr const char* kCloseLabel = "Закрыть окно";

enum Response { kRestart = 1, kWait = 2, kCloseAnyway = 3 };

struct Watch {
  ShellState* shell = nullptr;
  GtkWidget* bar = nullptr;
  GtkWidget* label = nullptr;
  GtkWidget* restart = nullptr;
  guint notice_timer = 0;
  guint close_timer = 0;  // a close request sent and not yet taken by the page
  GtkWidget* unresponsive = nullptr;
  std::deque<gint64> crashes;  // monotonic seconds of recent ends
  std::string notice;
};

Watch g_watch;

void clear_source(guint& id) {
  if (id != 0) g_source_remove(id);
  id = 0;
}

void hide_notice() {
  clear_source(g_watch.notice_timer);
  g_watch.notice.clear();
  if (g_watch.bar != nullptr) gtk_widget_hide(g_watch.bar);
}

void show_notice(const char* text, bool offer_restart, bool stays) {
  g_watch.notice = text;
  gtk_label_set_text(GTK_LABEL(g_watch.label), text);
  gtk_widget_set_visible(g_watch.restart, offer_restart ? TRUE : FALSE);
  gtk_widget_show(g_watch.bar);
  clear_source(g_watch.notice_timer);
  if (!stays) {
    g_watch.notice_timer = g_timeout_add_seconds(
        kNoticeSeconds,
        +[](gpointer) -> gboolean {
          g_watch.notice_timer = 0;
          hide_notice();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }
}

void close_unresponsive_dialog() {
  if (g_watch.unresponsive != nullptr) gtk_widget_destroy(g_watch.unresponsive);
  g_watch.unresponsive = nullptr;
}

void destroy_window(ShellState& shell) {
  clear_source(g_watch.close_timer);
  close_unresponsive_dialog();
  if (shell.window != nullptr) gtk_widget_destroy(GTK_WIDGET(shell.window));
}

bool page_takes_close_requests(const ShellState& shell) {
  return shell.view != nullptr && shell.listened_events.count(kCloseRequestedEvent) != 0;
}

void load_page_again(ShellState& shell) {
  hide_notice();
  if (shell.view != nullptr) webkit_web_view_load_uri(shell.view, kPageUrl);
}

void web_process_terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  ShellState& shell = *g_watch.shell;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // our own ending of it
  // A close request (or Ctrl+Q) that no page took: a web process can end a
  // moment before the host learns of it, and the request then went to a page
  // that was already gone.
  const bool close_was_asked = g_watch.close_timer != 0 || g_watch.unresponsive != nullptr;
  // Nothing of the old page listens any more.
  shell.listened_events.clear();
  shell.page_started = false;
  shell.page_restarted = true;
  if (close_was_asked) {
    // The user wanted to close, and the page that would have asked is gone:
    // what it had not saved is in the journal. (Not from inside the view's
    // own signal: the view goes with the window.)
    clear_source(g_watch.close_timer);
    close_unresponsive_dialog();
    g_idle_add(
        +[](gpointer) -> gboolean {
          destroy_window(*g_watch.shell);
          return G_SOURCE_REMOVE;
        },
        nullptr);
    return;
  }
  const gint64 now = g_get_monotonic_time() / G_USEC_PER_SEC;
  g_watch.crashes.push_back(now);
  while (!g_watch.crashes.empty() && now - g_watch.crashes.front() > kCrashWindowSeconds) {
    g_watch.crashes.pop_front();
  }
  if (g_watch.crashes.size() >= kCrashesBeforeGivingUp) {
    show_notice(kGaveUpText, true, true);
    // The dead page takes no keys: the keyboard reaches the button instead.
    gtk_widget_grab_focus(g_watch.restart);
    return;
  }
  load_page_again(shell);
  show_notice(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? kOutOfMemoryText : kCrashedText, false,
              false);
}

void unresponsive_response_cb(GtkDialog* dialog, gint response, gpointer) {
  if (GTK_WIDGET(dialog) != g_watch.unresponsive) return;
  if (response == kCloseAnyway) {
    ShellState& shell = *g_watch.shell;
    g_watch.unresponsive = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (shell.view != nullptr) webkit_web_view_terminate_web_process(shell.view);
    destroy_window(shell);
    return;
  }
  // Waiting (or the dialog closed): the request stays with the page.
  close_unresponsive_dialog();
}

gboolean close_unanswered_cb(gpointer) {
  g_watch.close_timer = 0;
  ShellState& shell = *g_watch.shell;
  if (shell.window == nullptr || g_watch.unresponsive != nullptr) return G_SOURCE_REMOVE;
  GtkWidget* dialog = gtk_message_dialog_new(shell.window, GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", kUnresponsiveText);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kUnresponsiveDetail);
  gtk_dialog_add_button(GTK_DIALOG(dialog), kCloseLabel, kCloseAnyway);
  gtk_dialog_add_button(GTK_DIALOG(dialog), kWaitLabel, kWait);
  // Nothing typed ahead may close the window: Enter and Escape mean wait.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kWait);
  gtk_window_set_title(GTK_WINDOW(dialog), "quiltpad");
  g_signal_connect(dialog, "response", G_CALLBACK(unresponsive_response_cb), nullptr);
  g_watch.unresponsive = dialog;
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), kWait));
  return G_SOURCE_REMOVE;
}

void close_request_taken_cb(GObject* view, GAsyncResult* result, gpointer) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // A script that threw still ran; any other failure means it never did (the
  // web process is gone), and the watch stays.
  const bool ran = value != nullptr || g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR,
                                                       WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED) != FALSE;
  if (!ran) return;
  // The page's script ran: it holds the decision now (it may well ask the user).
  clear_source(g_watch.close_timer);
  close_unresponsive_dialog();
}

// Ctrl+Q by the physical key, whatever the keyboard layout.
bool is_quit_key(const GdkEventKey* event) {
  if ((event->state & GDK_CONTROL_MASK) == 0) return false;
  if (gdk_keyval_to_lower(event->keyval) == GDK_KEY_q) return true;
  g_autofree GdkKeymapKey* keys = nullptr;
  gint count = 0;
  bool match = false;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(event->window)),
                                        GDK_KEY_q, &keys, &count) != FALSE) {
    for (gint i = 0; i < count; ++i) match = match || keys[i].keycode == event->hardware_keycode;
  }
  return match;
}

// Ctrl+Q is the window's own key, taken here before the page could see it:
// it asks to close exactly as the window manager's close does. Left to the
// page, it would depend on what the page is doing when the key arrives there
// (a page still starting, a question shown at start-up that holds every key
// typed before it, a page that no longer answers); the close request is
// decided whatever the page shows, and the watch above covers a page that
// never takes it.
gboolean key_press_cb(GtkWidget*, GdkEventKey* event, gpointer) {
  if (!is_quit_key(event)) return FALSE;
  request_close(*g_watch.shell);
  return TRUE;
}

}  // namespace

void install_page_watch(ShellState& shell, GtkBox* content) {
  g_watch.shell = &shell;
  g_watch.bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(g_watch.bar), GTK_MESSAGE_WARNING);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(g_watch.bar), TRUE);
  g_watch.label = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(g_watch.label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(g_watch.label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(g_watch.bar))), g_watch.label);
  g_watch.restart = gtk_info_bar_add_button(GTK_INFO_BAR(g_watch.bar), kRestartLabel, kRestart);
  g_signal_connect(g_watch.bar, "response", G_CALLBACK(+[](GtkInfoBar*, gint response, gpointer) {
                     if (response == kRestart) {
                       g_watch.crashes.clear();
                       load_page_again(*g_watch.shell);
                     } else {
                       hide_notice();
                     }
                   }),
                   nullptr);
  gtk_widget_show(g_watch.label);
  gtk_widget_set_no_show_all(g_watch.bar, TRUE);
  gtk_box_pack_start(content, g_watch.bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(content, g_watch.bar, 0);

  g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(web_process_terminated_cb), nullptr);
  g_signal_connect(shell.window, "key-press-event", G_CALLBACK(key_press_cb), nullptr);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     clear_source(g_watch.close_timer);
                     clear_source(g_watch.notice_timer);
                     g_watch.unresponsive = nullptr;  // destroyed with its parent
                   }),
                   nullptr);
}

void request_close(ShellState& shell) {
  if (!page_takes_close_requests(shell)) {
    destroy_window(shell);
    return;
  }
  const std::string script = std::string("window.__quiltpadHost&&window.__quiltpadHost.event(\"") +
                             kCloseRequestedEvent + "\",null)";
  webkit_web_view_evaluate_javascript(shell.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, close_request_taken_cb, nullptr);
  if (g_watch.close_timer == 0 && g_watch.unresponsive == nullptr) {
    g_watch.close_timer = g_timeout_add_seconds(kCloseAnswerSeconds, close_unanswered_cb, nullptr);
  }
}

std::string page_notice() { return g_watch.notice; }

}  // namespace quiltpad
