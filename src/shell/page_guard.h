// Who may reach the bridge and where the window's frames may go. Only the application's own page in the
// main frame calls commands; a frame of the window loads only the application's own pages, and a web
// address the user follows goes to the system browser instead. The page document carries a
// content-security policy that lets it reach exactly its own scheme, the gateways and the loopback
// daemons. Free of GTK: the back end asks these rules per message and per navigation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "invocation.h"

namespace zd {

// True for the origin itself and for every page below it ("zudodure-app://localhost/index.html").
bool is_local_page(std::string_view local_origin, std::string_view page_url);

// The refusal of any call (the application's own commands included) from anything but the application's
// own page in the main frame.
std::string not_allowed_here(std::string_view command, const Caller& caller);

// True when the call comes from a page of the application's own origin in the main frame, as the back end
// saw it for this one message.
bool may_call_bridge(std::string_view local_origin, const Caller& caller);

struct NavigationRequest {
  std::string_view url;
  bool new_window = false;    // the page asked for another window (window.open, target="_blank")
  bool user_gesture = false;  // the user clicked a link
};

enum class NavigationAnswer { Load, OpenInBrowser, Refuse };

// Loads the application's own pages, their blobs and the empty documents of new frames; a web, mail or
// phone address the user followed (or the page opened in a new window) goes to the system browser;
// everything else (other pages, data:, file:, javascript: in a frame) goes nowhere.
NavigationAnswer decide_navigation(std::string_view local_origin, const NavigationRequest& request);

// The origin of an absolute http(s) or ws(s) address ("https://gw.example:8443/v1" ->
// "https://gw.example:8443"); empty when it is not one.
std::string origin_of(std::string_view url);

// The bodies of the document's inline scripts (script elements without a src), in order.
std::vector<std::string_view> inline_scripts(std::string_view html);

struct PagePolicySources {
  std::string_view app_origin;                    // "zudodure-app://localhost"
  std::vector<std::string> remote_origins;        // the gateways the page talks to
  std::vector<std::string> inline_script_hashes;  // Base64 SHA-256 of each inline script
};

// The page document's Content-Security-Policy header value.
std::string content_security_policy(const PagePolicySources& sources);

}  // namespace zd
