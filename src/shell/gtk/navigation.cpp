/*
 * Hooks WebKit's decide-policy signal so that each navigation and new-window request is classified
 * by decide_navigation against the app's origin. The request is then loaded, handed to the shell's
 * opener for the browser, or refused. Other decision types go back to WebKit, and the only outputs
 * besides the decision are messages on stderr.
 */
#include "gtk/navigation.h"

#include <cstdio>

#include "opener.h"
#include "page_guard.h"
#include "shell.h"

namespace zd {

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // Responses (downloads, content types) keep WebKit's own answer.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto& shell = *static_cast<Shell*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // A request without a URI is classified as an empty URL.
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const NavigationRequest request{uri ? uri : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                                  webkit_navigation_action_is_user_gesture(action) != FALSE};
  switch (decide_navigation(shell.context().app_origin(), request)) {
    case NavigationAnswer::Load:
      webkit_policy_decision_use(decision);
      break;
    case NavigationAnswer::OpenInBrowser:
      // The decision is ignored first so the page stays where it is; an opener failure is only
      // logged.
      webkit_policy_decision_ignore(decision);
      if (auto opened = shell.opener()(std::string(request.url)); !opened)
        std::fprintf(stderr, "could not open a link in the browser: %s\n", opened.error().c_str());
      break;
    case NavigationAnswer::Refuse:
      webkit_policy_decision_ignore(decision);
      // The user followed a link too long to hand to the browser: say why nothing opens.
      if (request.user_gesture || request.new_window)
        if (auto refused = overlong_target(request.url)) std::fprintf(stderr, "%s\n", refused->c_str());
      break;
  }
  // TRUE tells WebKit this handler has made the decision, so its default policy does not run.
  return TRUE;
}

}  // namespace

void guard_navigation(WebKitWebView* view, Shell& shell) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
}

}  // namespace zd
