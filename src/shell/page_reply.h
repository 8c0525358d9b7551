// The pending answer to one call from the page.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;

namespace quiltpad {

// Copyable handle; the first resolve or reject answers, later ones are ignored.
// Must be used on the main thread.
class PageReply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context);

  void resolve(const nlohmann::ordered_json& value) const;
  void reject(const std::string& message) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quiltpad
