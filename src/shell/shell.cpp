#include "shell/shell.h"

#include <unistd.h>

#include <climits>
#include <iostream>
#include <memory>

#include "shell/bridge.h"
#include "shell/color_scheme.h"
#include "shell/context_menu.h"
#include "shell/dialogs.h"
#include "shell/file_drop.h"
#include "shell/held_events.h"
#include "shell/input_drain.h"
#include "shell/main_thread.h"
#include "shell/navigation.h"
#include "shell/page_watch.h"
#include "shell/printing.h"
#include "shell/scheme.h"
#include "shell/shell_state.h"
#include "shell/spelling.h"
#include "shell/window_state_service.h"

namespace quiltpad {
namespace {

ShellState* g_shell = nullptr;
// The window reopens as it was left (keep_window_state was called).
bool g_keep_window_state = false;
// Outlives the shell: a later launch may hand a file over before the window exists.
HeldEvents g_held_events;

constexpr const char* kFocusChangedEvent = "window:focus-changed";
// The web process's memory marks. Past the conservative share of the limit
// (about 300 MiB) it drops caches; past the strict share (about 820 MiB) it
// also runs a full collection and throws compiled code away. The strict mark
// sits above what a 1 MB document holds (400-670 MiB): under it, typing in
// such a document kept crossing the mark and stalled for seconds at a time.
constexpr unsigned kWebMemoryLimitMiB = 2048;
constexpr double kWebConservativeShare = 0.15;
constexpr double kWebStrictShare = 0.4;
constexpr double kWebPressurePollSeconds = 10;

// The close request goes to the page once it has subscribed; before that, or
// while no living page listens, the window closes as usual.
gboolean delete_event_cb(GtkWidget*, GdkEvent*, gpointer) {
  request_close(*g_shell);
  return TRUE;
}

void destroy_cb(GtkWidget*, gpointer) {
  // Ending the web process first keeps it from lingering after the loop ends.
  if (g_shell->view != nullptr) webkit_web_view_terminate_web_process(g_shell->view);
  g_shell->view = nullptr;
  g_shell->window = nullptr;
  gtk_main_quit();
}

void active_changed_cb(GObject* window, GParamSpec*, gpointer) {
  emit_page_event(kFocusChangedEvent, gtk_window_is_active(GTK_WINDOW(window)) != FALSE);
}

gboolean window_state_cb(GtkWidget*, GdkEventWindowState* event, gpointer) {
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
    g_shell->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
  return FALSE;
}

// A page that starts loading has no listeners yet and has not started.
void load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_STARTED) return;
  g_shell->listened_events.clear();
  g_shell->page_started = false;
}

WebKitWebContext* create_context(const ShellConfig& config) {
  const std::string data = std::string(g_get_user_data_dir()) + "/" + config.identifier + "/webkit";
  const std::string cache = std::string(g_get_user_cache_dir()) + "/" + config.identifier + "/webkit";
  g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  // Every opened document replaces the editor, and the replaced one is left
  // to the script engine's collector, which hardly counts the memory its
  // elements hold and so rarely gets to it. By default the web process only
  // steps in at a third and a half of 3 GiB: a session that opens a few
  // hundred notes climbs past a gigabyte first. With these marks it stays
  // under about 850 MiB, and often near 400.
  g_autoptr(WebKitMemoryPressureSettings) pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebMemoryLimitMiB);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, kWebConservativeShare);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, kWebStrictShare);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kWebPressurePollSeconds);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                  "memory-pressure-settings", pressure, nullptr));
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(context, config.page_files);
  return context;
}

#ifdef QUILTPAD_AUTOMATION
// WebDriver sessions drive the existing view; there is never a second one.
void automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, g_shell->config.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(
      session, "create-web-view",
      G_CALLBACK(+[](WebKitAutomationSession*, gpointer) -> WebKitWebView* { return g_shell->view; }),
      nullptr);
}
#endif

WebKitWebView* create_view(WebKitWebContext* context, bool automation) {
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  install_bridge(content);
  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_html5_local_storage(settings, TRUE);
  // Copy and cut run from the page's own menu as well as from key presses.
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The page is text and flat boxes, which the web process paints itself
  // faster than it composites them on the GPU: without acceleration the text
  // shows about 100 ms sooner and the web process holds about 95 MiB less
  // (no GL context or DMABUF buffers), the same as with the DMABUF renderer off.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (g_getenv("QUILTPAD_DEBUG") != nullptr) {
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#ifdef QUILTPAD_AUTOMATION
    // The developer tools exist only in the build tests drive.
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  }
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
                   settings, "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  install_navigation_guard(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed_cb), nullptr);
  install_print_handler(view);
  close_dialogs_with_page(view);
  install_context_menu_filter(view);
  install_input_order(view);
  install_file_drop(view);
  // window.close() from the page (or a WebDriver session ending) closes the window.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer) {
                     if (g_shell->window != nullptr) gtk_widget_destroy(GTK_WIDGET(g_shell->window));
                   }),
                   nullptr);
  return view;
}

std::string current_dir() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

}  // namespace

ShellState* shell_state() { return g_shell; }

namespace {

std::string event_script(const std::string& name, const Json& payload) {
  return "window.__quiltpadHost&&window.__quiltpadHost.event(" + Json(name).dump() + "," +
         payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
}

void evaluate_in_page(const std::string& script) {
  if (g_shell == nullptr || g_shell->view == nullptr) return;
  webkit_web_view_evaluate_javascript(g_shell->view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void emit_page_event(const std::string& name, const Json& payload) {
  post_to_main([script = event_script(name, payload)] { evaluate_in_page(script); });
}

void emit_page_event_when_ready(const std::string& name, const Json& payload) {
  g_held_events.add(name, payload);
  post_to_main(deliver_held_events);
}

namespace {

// Called when the page has run (or failed to run) one held event's script.
void held_event_sent_cb(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<HeldEvents::Event> event(static_cast<HeldEvents::Event*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const bool ran = value != nullptr || g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR,
                                                       WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED) != FALSE;
  // The web process ended before the host knew: the page loaded again gets it.
  if (!ran) {
    g_held_events.put_back(std::move(*event));
    deliver_held_events();
  }
}

}  // namespace

void deliver_held_events() {
  if (g_shell == nullptr || g_shell->view == nullptr) return;
  for (auto& event : g_held_events.take_ready(g_shell->page_started, g_shell->listened_events)) {
    // As a task of its own: the page's reaction to the answer it was just
    // sent (opening its start-up file) runs first.
    const std::string script = "setTimeout(function(){" + event_script(event.name, event.payload) + "},0)";
    webkit_web_view_evaluate_javascript(g_shell->view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, held_event_sent_cb,
                                        new HeldEvents::Event(std::move(event)));
  }
}

bool page_was_restarted() { return g_shell != nullptr && g_shell->page_restarted; }

void note_page_started() {
  // Posted, so that the answer the page waits for goes out before the events.
  post_to_main([] {
    if (g_shell == nullptr) return;
    g_shell->page_started = true;
    deliver_held_events();
  });
}

void request_window_focus() {
  post_to_main([] {
    if (g_shell == nullptr || g_shell->window == nullptr) return;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(g_shell->window));
    // A minimised window stays minimised; otherwise it comes to the front.
    if (gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0) return;
    gtk_window_present(g_shell->window);
  });
}

void keep_window_state(const std::string& identifier) {
  start_window_state_service(identifier);
  g_keep_window_state = true;
}

int run_shell(const ShellConfig& config, CommandLookup commands) {
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    std::cerr << "error while running application: failed to initialise GTK (no display)\n";
    return 101;
  }
  g_set_prgname(config.product_name.c_str());
  follow_desktop_color_scheme();
  gtk_window_set_default_icon_name(config.identifier.c_str());  // installed in the hicolor theme
  ShellState shell;
  shell.config = config;
  shell.commands = std::move(commands);
  shell.cwd = current_dir();
  g_shell = &shell;

  g_autoptr(WebKitWebContext) context = create_context(config);
#ifdef QUILTPAD_AUTOMATION
  if (config.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started_cb), nullptr);
  }
#endif
  shell.view = create_view(context, config.automation);

  shell.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(shell.window, config.title.c_str());
  gtk_window_set_default_size(shell.window, config.width, config.height);
  gtk_window_set_focus_on_map(shell.window, TRUE);
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(content), GTK_WIDGET(shell.view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(shell.window), content);
  install_page_watch(shell, GTK_BOX(content));
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(delete_event_cb), nullptr);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(destroy_cb), nullptr);
  g_signal_connect(shell.window, "notify::is-active", G_CALLBACK(active_changed_cb), nullptr);
  g_signal_connect(shell.window, "window-state-event", G_CALLBACK(window_state_cb), nullptr);

  webkit_web_view_load_uri(shell.view, kPageUrl);
  // After the page's load has begun: the web process starts meanwhile.
  start_spell_checking_when_idle(context);
  gtk_widget_show(GTK_WIDGET(shell.view));
  gtk_widget_show(content);
  if (g_keep_window_state) {
    attach_window_state(shell.window, config.window_label);  // applies the record and shows the window
  } else {
    gtk_widget_show(GTK_WIDGET(shell.window));
    gtk_window_present(shell.window);
  }

  gtk_main();
  finish_ordered_commands();

  if (g_keep_window_state) save_window_state_now();
  g_shell = nullptr;
  return 0;
}

}  // namespace quiltpad
