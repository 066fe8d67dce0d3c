// Where the window's frames may go: the web view's navigations and new-window requests pass the portable
// rule (page_guard.h) before they happen.
#pragma once

#include <webkit2/webkit2.h>

namespace zd {

class Shell;

void guard_navigation(WebKitWebView* view, Shell& shell);

}  // namespace zd
