#include "shell/bridge.h"

#include <optional>
#include <string>
#include <string_view>

#include "shell/page_reply.h"
#include "shell/permissions.h"
#include "shell/scheme.h"
#include "shell/shell_state.h"

namespace quiltpad {
namespace {

void answer(const PageReply& reply, const Result<Json>& result) {
  if (result.ok()) {
    reply.resolve(result.value());
  } else {
    reply.reject(result.error());
  }
}

// A worker command: runs on GLib's task threads, answers on the main thread.
// The task's data may be freed on the worker (whichever thread drops the task
// last), so the reply, which must be answered and released on the main
// thread, leaves the job in the completion callback.
struct WorkerJob {
  CommandRoute route;
  Json args;
  std::optional<PageReply> reply;
  Result<Json> result = Error{"The command did not run"};
};

void run_on_worker(CommandRoute route, Json args, const PageReply& reply) {
  auto* job = new WorkerJob{std::move(route), std::move(args), reply};
  g_autoptr(GTask) task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        auto* done = static_cast<WorkerJob*>(g_task_get_task_data(G_TASK(result)));
        if (!done->reply) return;
        const PageReply held = *done->reply;
        done->reply.reset();
        answer(held, done->result);
      },
      nullptr);
  g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<WorkerJob*>(p); });
  g_task_run_in_thread(
      task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
        auto* work = static_cast<WorkerJob*>(data);
        work->result = work->route.run(work->args);
        g_task_return_boolean(t, TRUE);
      });
}

bool from_page_origin(WebKitWebView* view) {
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  const std::string origin = std::string(kPageOrigin) + "/";
  return uri != nullptr && std::string_view(uri).substr(0, origin.size()) == origin;
}

void route_call(ShellState& shell, const std::string& name, const Json& args, const PageReply& reply) {
  if (shell.commands) {
    if (auto command = shell.commands(name)) {
      if (command->on_worker) {
        run_on_worker(std::move(*command), args, reply);
      } else {
        answer(reply, command->run(args));
      }
      return;
    }
  }
  switch (service_permission(name)) {
    case Permission::granted:
      call_service(shell, name, args, reply);
      return;
    case Permission::denied:
      reply.reject(name + " not allowed on window main");
      return;
    case Permission::unknown:
      reply.reject("Command " + name + " not found");
      return;
  }
}

gboolean message_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw_reply,
                    gpointer) {
  PageReply reply(raw_reply, jsc_value_get_context(value));
  ShellState* shell = shell_state();
  if (shell == nullptr || !from_page_origin(shell->view)) {
    reply.reject("Calls are accepted only from the page");
    return TRUE;
  }
  g_autofree gchar* text = jsc_value_to_json(value, 0);
  Json message = Json::parse(text != nullptr ? text : "", nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") ||
      !message["cmd"].is_string()) {
    reply.reject("Malformed call: expected {cmd, args} with text that is valid Unicode");
    return TRUE;
  }
  Json args = message.value("args", Json::object());
  if (args.is_null()) args = Json::object();
  route_call(*shell, message["cmd"].get<std::string>(), args, reply);
  return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeChannel, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::quiltpad", G_CALLBACK(message_cb), nullptr);
}

}  // namespace quiltpad
