#include "page_guard.h"

#include <algorithm>
#include <cctype>

#include "opener.h"

namespace zd {

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// What a frame of the application's page may hold besides the page itself: the empty document a new frame
// starts with and one written by the page.
constexpr std::string_view kEmptyDocuments[] = {"about:blank", "about:srcdoc"};

// Daemons listen on loopback at ports chosen at run time.
constexpr std::string_view kLoopbackSources[] = {"http://127.0.0.1:*", "ws://127.0.0.1:*",
                                                 "http://localhost:*", "ws://localhost:*"};

}  // namespace

bool is_local_page(std::string_view local_origin, std::string_view page_url) {
  return page_url.starts_with(local_origin) &&
         (page_url.size() == local_origin.size() || page_url[local_origin.size()] == '/');
}

std::string not_allowed_here(std::string_view command, const Caller& caller) {
  if (!caller.main_frame)
    return std::string(command) + " not allowed in a frame: only the application's own page may call it";
  return std::string(command) + " not allowed on this page: only the application's own pages may call it";
}

bool may_call_bridge(std::string_view local_origin, const Caller& caller) {
  return caller.main_frame && is_local_page(local_origin, caller.page_url);
}

NavigationAnswer decide_navigation(std::string_view local_origin, const NavigationRequest& request) {
  const std::string_view url = request.url;
  if (!request.new_window) {
    if (is_local_page(local_origin, url)) return NavigationAnswer::Load;
    if (std::ranges::find(kEmptyDocuments, url) != std::end(kEmptyDocuments)) return NavigationAnswer::Load;
    // Blobs the application's own page made (downloads of what it fetched).
    if (url.starts_with("blob:") && is_local_page(local_origin, url.substr(5))) return NavigationAnswer::Load;
  }
  // Only what the user chose (or the page opened in a window of its own) reaches the browser: a page cannot
  // send the user off by moving itself.
  if ((request.new_window || request.user_gesture) && open_scope_allows(url))
    return NavigationAnswer::OpenInBrowser;
  return NavigationAnswer::Refuse;
}

std::string origin_of(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return {};
  const std::string scheme = lowered(url.substr(0, colon));
  if (scheme != "http" && scheme != "https" && scheme != "ws" && scheme != "wss") return {};
  const std::string_view rest = url.substr(colon + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find_first_of("@ \t\r\n;,'\"") != std::string_view::npos) return {};
  return scheme + "://" + lowered(authority);
}

std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> bodies;
  const std::string lower = lowered(html);
  std::size_t at = 0;
  while ((at = lower.find("<script", at)) != std::string::npos) {
    const std::size_t tag_end = lower.find('>', at);
    if (tag_end == std::string::npos) break;
    const std::size_t close = lower.find("</script", tag_end);
    if (close == std::string::npos) break;
    const std::string_view tag = std::string_view(lower).substr(at + 7, tag_end - at - 7);
    bool has_src = false;
    for (std::size_t i = tag.find("src"); i != std::string_view::npos; i = tag.find("src", i + 1)) {
      const bool starts = i > 0 && std::isspace(static_cast<unsigned char>(tag[i - 1]));
      const bool ends =
          i + 3 == tag.size() || tag[i + 3] == '=' || std::isspace(static_cast<unsigned char>(tag[i + 3]));
      has_src = has_src || (starts && ends);
    }
    if (!has_src) bodies.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close;
  }
  return bodies;
}

std::string content_security_policy(const PagePolicySources& sources) {
  const std::string own = "'self' " + std::string(sources.app_origin);
  std::string scripts = own;
  for (const auto& hash : sources.inline_script_hashes) scripts += " 'sha256-" + hash + "'";
  std::string connect = own;
  for (const auto& address : sources.remote_origins) {
    const std::string origin = origin_of(address);
    if (origin.empty()) continue;
    connect += " " + origin;
    // The same server's sockets.
    if (origin.starts_with("http")) connect += " ws" + origin.substr(4);
  }
  for (auto loopback : kLoopbackSources) connect += " " + std::string(loopback);

  const std::pair<std::string_view, std::string> directives[] = {
      {"default-src", "'none'"},
      {"script-src", scripts},
      {"style-src", own},
      // Images of other servers appear only when the user asks for them (chat images wait for a click).
      {"img-src", own + " data: blob: http: https:"},
      {"font-src", own + " data:"},
      {"connect-src", connect},
      {"media-src", own + " blob: mediastream:"},
      {"manifest-src", own},
      {"frame-src", "'none'"},
      {"worker-src", "'none'"},
      {"object-src", "'none'"},
      {"base-uri", "'none'"},
      {"form-action", "'none'"},
      {"frame-ancestors", "'none'"},
  };
  std::string policy;
  for (const auto& [name, value] : directives) {
    if (!policy.empty()) policy += "; ";
    policy += std::string(name) + " " + value;
  }
  return policy;
}

}  // namespace zd
