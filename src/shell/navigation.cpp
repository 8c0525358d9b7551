#include "shell/navigation.h"

#include <string>
#include <string_view>

#include "shell/scheme.h"

namespace quiltpad {
namespace {

// The page itself, possibly with a fragment; nothing else may be loaded.
bool is_page_url(std::string_view uri) {
  const size_t hash = uri.find('#');
  return uri.substr(0, hash) == kPageUrl;
}

gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const char* uri = webkit_uri_request_get_uri(request);
      const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
      // Only the page's own first load is allowed: a link, a form, a reload or
      // going back would drop the open document, even when it leads to the page.
      const bool allowed = uri != nullptr && is_page_url(uri) && kind == WEBKIT_NAVIGATION_TYPE_OTHER;
      if (allowed) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (webkit_response_policy_decision_is_mime_type_supported(response) == FALSE) {
        webkit_policy_decision_ignore(decision);  // never a download
      } else {
        webkit_policy_decision_use(decision);
      }
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

void install_navigation_guard(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy_cb), nullptr);
  // window.open() from a user gesture skips the policy and asks for a new view.
  g_signal_connect(
      view, "create",
      G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
      nullptr);
}

}  // namespace quiltpad
