// The web view of the window `main`: its web context (persistent storage under the application data
// directory, the asset scheme), the bridge and the services' page scripts, drag and drop, the microphone
// for dictation (asked of the user for the app's own page only), and the hooks that let WebKitWebDriver
// drive it in automation builds.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace zd {

class Shell;

// A new web view (a floating reference, taken by the window it goes into) that loads nothing yet.
WebKitWebView* create_web_view(Shell& shell);

// Loads the window's start page from the application's own origin, with `query` (without its "?") when
// one is given.
void load_start_page(WebKitWebView* view, Shell& shell, std::string_view query = {});

}  // namespace zd
