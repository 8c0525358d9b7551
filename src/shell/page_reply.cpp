/*
 * Answers a call from the page once, through a State shared by the copies of the handle. resolve
 * and reject test and set the same `answered` flag, so whichever runs first wins. When the last
 * copy goes away with the flag still unset, the State's destructor sends an error, so the page is
 * not left waiting.
 */
#include "shell/page_reply.h"

#include <webkit2/webkit2.h>

namespace quiltpad {
namespace {

std::string error_text(const std::string& message, ErrorKind kind) {
  // Invalid UTF-8 in the message is replaced by U+FFFD; the default strict handler would throw
  // instead.
  const nlohmann::ordered_json error{{"message", message}, {"kind", error_kind_name(kind)}};
  return error.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

struct PageReply::State {
  // Takes its own references to both objects, so they outlive the caller's; the destructor gives
  // them back after its last use of them.
  State(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  WebKitScriptMessageReply* reply;
  JSCContext* context;
  bool answered = false;

  ~State() {
    if (!answered) {
      webkit_script_message_reply_return_error_message(
          reply, error_text("The call was dropped", ErrorKind::other).c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

PageReply::PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : state_(std::make_shared<State>(reply, context)) {}

void PageReply::resolve(const nlohmann::ordered_json& value) const {
  if (state_->answered) return;
  state_->answered = true;
  const std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // Sent as JSON text and parsed by the page: values built here would not keep
  // the key order of records reliably.
  JSCValue* js = jsc_value_new_string(state_->context, text.c_str());
  webkit_script_message_reply_return_value(state_->reply, js);
  g_object_unref(js);
}

void PageReply::reject(const std::string& message, ErrorKind kind) const {
  if (state_->answered) return;
  state_->answered = true;
  webkit_script_message_reply_return_error_message(state_->reply, error_text(message, kind).c_str());
}

}  // namespace quiltpad
