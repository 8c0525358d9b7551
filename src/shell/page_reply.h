// The pending answer to one call from the page.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "common/result.h"

typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;

namespace quiltpad {

// Copyable handle; the first resolve or reject answers, later ones are ignored.
// Must be used on the main thread.
class PageReply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context);

  void resolve(const nlohmann::ordered_json& value) const;
  // The error reaches the page as JSON text {"message", "kind"}: the message
  // exactly as given, the kind named as in error_kind_name.
  void reject(const std::string& message, ErrorKind kind = ErrorKind::other) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quiltpad
