#include "shell/bridge.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/page_call.h"
#include "shell/page_reply.h"
#include "shell/scheme.h"
#include "shell/shell_state.h"

namespace quiltpad {
namespace {

void answer(const PageReply& reply, const Result<Json>& result) {
  if (result.ok()) {
    reply.resolve(result.value());
  } else {
    reply.reject(result.error(), result.error_kind());
  }
}

// The file commands and the other worker commands, for the program's whole run.
WorkerQueue& workers() {
  static auto* queue = new WorkerQueue;
  return *queue;
}

// A worker command: runs on GLib's task threads, answers on the main thread.
// Arguments sent as text are parsed there too, off the window's thread. The
// work may be freed on the worker, so only the answer, which runs and is
// released on the main thread, holds the reply.
void run_on_worker(Lane lane, CommandRoute route, PageCall call, const PageReply& reply) {
  auto result = std::make_shared<Result<Json>>(Error{"The command did not run"});
  workers().submit(
      lane,
      [route = std::move(route), call = std::move(call), result]() mutable {
        if (auto args = call_args(call)) {
          *result = route.run(*args);
        } else {
          *result = Error{kMalformedCall};
        }
      },
      [reply, result] { answer(reply, *result); });
}

bool from_page_origin(WebKitWebView* view) {
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  const std::string origin = std::string(kPageOrigin) + "/";
  return uri != nullptr && std::string_view(uri).substr(0, origin.size()) == origin;
}

void route_call(ShellState& shell, PageCall call, const PageReply& reply) {
  std::optional<CommandRoute> command;
  if (shell.commands) command = shell.commands(call.cmd);
  if (command && command->worker) {
    const Lane lane = *command->worker;
    run_on_worker(lane, std::move(*command), std::move(call), reply);
    return;
  }
  auto args = call_args(call);
  if (!args) {
    reply.reject(kMalformedCall);
  } else if (command) {
    answer(reply, command->run(*args));
  } else {
    call_service(shell, call.cmd, *args, reply);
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
  auto call = read_page_call(value);
  if (!call) {
    reply.reject(kMalformedCall);
    return TRUE;
  }
  route_call(*shell, std::move(*call), reply);
  return TRUE;
}

}  // namespace

void finish_ordered_commands() {
  while (workers().ordered_pending()) g_main_context_iteration(nullptr, TRUE);
}

void install_bridge(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeChannel, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::quiltpad", G_CALLBACK(message_cb), nullptr);
}

}  // namespace quiltpad
