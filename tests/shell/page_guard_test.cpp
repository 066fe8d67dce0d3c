// Who may call the bridge and where the window's frames may go, without a display: the caller rule, the
// navigation rule, and the page's content-security policy.
#include "page_guard.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "opener.h"

namespace zd {
namespace {

// The application's own origin, passed to every guard function below; the cases vary its scheme's
// case, port, user part and host ending against it.
constexpr std::string_view kOrigin = "zudodure-app://localhost";

// A match needs the origin's exact bytes, upper-case scheme included, followed by nothing or by a
// path. So ":80", "@evil" and "ZUDODURE-APP" all fail, though each names the same host.
TEST(PageGuard, LocalPagesAreTheOriginAndWhatLiesBelowIt) {
  EXPECT_TRUE(is_local_page(kOrigin, "zudodure-app://localhost"));
  EXPECT_TRUE(is_local_page(kOrigin, "zudodure-app://localhost/a/b?c#d"));
  EXPECT_FALSE(is_local_page(kOrigin, "zudodure-app://localhost:80/"));
  EXPECT_FALSE(is_local_page(kOrigin, "zudodure-app://localhost@evil/"));
  EXPECT_FALSE(is_local_page(kOrigin, "ZUDODURE-APP://localhost/"));
  EXPECT_FALSE(is_local_page(kOrigin, "http://localhost/"));
}

// Both conditions are needed: a local page and the main frame. "localhost.evil" shows the host
// must end where the origin ends, and an empty page never passes.
TEST(PageGuard, OnlyTheOwnPageInTheMainFrameMayCall) {
  struct Case {
    const char* page;
    bool main_frame;
    bool allowed;
  } cases[] = {
      {"zudodure-app://localhost/index.html", true, true},
      {"zudodure-app://localhost", true, true},
      {"zudodure-app://localhost/index.html", false, false},  // a frame that reports the own address
      {"http://127.0.0.1:8765/", true, false},
      {"data:text/html,<script>1</script>", true, false},
      {"file:///tmp/page.html", true, false},
      {"about:blank", true, false},
      {"zudodure-app://localhost.evil/", true, false},
      {"", true, false},
  };
  // Each failure message names the page and the frame kind, so the failing row can be found.
  for (const auto& c : cases)
    EXPECT_EQ(may_call_bridge(kOrigin, Caller{"main", c.page, c.main_frame}), c.allowed)
        << c.page << (c.main_frame ? " (main frame)" : " (frame)");
}

// The answers are as follows. Load is for the own origin, about:blank, about:srcdoc or an
// own-origin blob, and only in the existing window. OpenInBrowser is for web and mail addresses
// that the user clicked, or that ask for a new window (the unclicked popup). Refuse covers data,
// file, javascript, foreign blobs and the app's other scheme, clicked or not, and any own page in
// a new window.
TEST(PageGuard, FramesLoadOnlyOwnPagesAndTheUserSendsWebAddressesToTheBrowser) {
  using enum NavigationAnswer;
  struct Case {
    const char* url;
    bool new_window;
    bool user_gesture;
    NavigationAnswer answer;
  } cases[] = {
      {"zudodure-app://localhost/index.html", false, false, Load},
      {"zudodure-app://localhost/index.html#/tasks", false, true, Load},
      {"about:blank", false, false, Load},
      {"about:srcdoc", false, false, Load},
      {"blob:zudodure-app://localhost/0b7e2f4c", false, true, Load},
      // Another page never loads; the user's click on a web, mail or phone address opens the browser.
      {"http://127.0.0.1:8765/", false, false, Refuse},
      {"https://example.com/docs", false, false, Refuse},
      {"https://example.com/docs", false, true, OpenInBrowser},
      {"mailto:team@example.com", false, true, OpenInBrowser},
      {"https://example.com/popup", true, false, OpenInBrowser},
      // Schemes the browser must not get, clicked or not.
      {"data:text/html,<h1>x</h1>", false, true, Refuse},
      {"file:///etc/passwd", false, true, Refuse},
      {"file:///etc/passwd", true, true, Refuse},
      {"javascript:alert(1)", false, true, Refuse},
      {"blob:https://example.com/0b7e2f4c", false, true, Refuse},
      {"blob:zudodure-app://localhost/0b7e2f4c", true, true, Refuse},
      {"zudodure-app://localhost/index.html", true, true, Refuse},  // no second window of the app
      {"zudodure-app://localhostx/", false, false, Refuse},
      {"zudodure:open?x=1", false, true, Refuse},
      {"", false, false, Refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide_navigation(kOrigin, {c.url, c.new_window, c.user_gesture}), c.answer)
        << c.url << (c.new_window ? " (new window)" : "") << (c.user_gesture ? " (clicked)" : "");
  // A link longer than the opener takes goes nowhere, however it was followed.
  const std::string longest = "https://example.com/" + std::string(kMaxOpenTargetBytes - 20, 'a');
  EXPECT_EQ(decide_navigation(kOrigin, {longest, false, true}), OpenInBrowser);
  // This one is 20 + 1,048,576 bytes, far past the limit, so the click and the new-window request
  // below are both refused.
  const std::string overlong = "https://example.com/" + std::string(1 << 20, 'a');
  EXPECT_EQ(decide_navigation(kOrigin, {overlong, false, true}), Refuse);
  EXPECT_EQ(decide_navigation(kOrigin, {overlong, true, false}), Refuse);
}

// The scheme and host are lower-cased (GW becomes gw), an explicit port is kept, and path, query
// and fragment are dropped. An empty result means no usable origin: user info, text that would
// smuggle a second directive past ';', an unlisted scheme, a missing scheme or an empty host.
TEST(PageGuard, OriginsOfWebAndSocketAddresses) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://GW.example.com:8443/v1?x#y", "https://gw.example.com:8443"},
      {"http://127.0.0.1:18831", "http://127.0.0.1:18831"},
      {"wss://gw.example.com/socket", "wss://gw.example.com"},
      {"https://user@gw.example.com/", ""},  // a user name has no place in a policy
      {"https://gw.example.com; script-src *", ""},
      {"ftp://gw.example.com/", ""},
      {"gw.example.com", ""},
      {"https:///path", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(origin_of(url), origin) << url;
}

// Only script elements without a src attribute count. The tag name is matched in any case,
// data-src is not src, an unquoted src still counts, and a line break may sit before the tag's
// '>'.
TEST(PageGuard, InlineScriptsAreThoseWithoutASource) {
  const std::string html = R"(<html><head>
    <script>one()</script>
    <SCRIPT type="module" src="/assets/index.js"></SCRIPT>
    <script data-src="x">two()</script>
    <script type="module" crossorigin src=/a.js></script>
    <script
      >three()</script>
  </head></html>)";
  auto scripts = inline_scripts(html);
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0], "one()");
  EXPECT_EQ(scripts[1], "two()");
  EXPECT_EQ(scripts[2], "three()");
  // A script with no closing tag yields nothing, not the rest of the text.
  EXPECT_TRUE(inline_scripts("<script>unterminated").empty());
}

// This splits a policy at ';', drops leading spaces, and maps each directive name to its value
// padded with one space on each side. Tests can then search for " token " and match whole tokens
// only. A directive with no value has space == npos, and npos + 1 wraps to 0, so its value becomes
// the padded name. A repeated name fails the test.
std::map<std::string, std::string> directives(const std::string& policy) {
  std::map<std::string, std::string> found;
  std::istringstream in(policy);
  for (std::string part; std::getline(in, part, ';');) {
    part.erase(0, part.find_first_not_of(' '));
    const auto space = part.find(' ');
    EXPECT_FALSE(found.contains(part.substr(0, space))) << "repeated " << part;
    found[part.substr(0, space)] = " " + part.substr(space + 1) + " ";
  }
  return found;
}

TEST(PageGuard, ThePolicyAllowsTheOwnScriptsTheGatewaysAndTheLoopbackDaemonsOnly) {
  const auto policy = directives(content_security_policy(
      {kOrigin, {"https://gw.example.com/v1", "http://127.0.0.1:18832", "not an address"}, {"abc+/="}}));
  EXPECT_EQ(policy.at("default-src"), " 'none' ");
  EXPECT_EQ(policy.at("script-src"), " 'self' zudodure-app://localhost 'sha256-abc+/=' ");
  // Each valid gateway appears twice: https pairs with wss, and http pairs with ws. Any loopback
  // port is allowed over http and ws, along with 'self'.
  const std::string& connect = policy.at("connect-src");
  for (const char* source :
       {" https://gw.example.com ", " wss://gw.example.com ", " http://127.0.0.1:18832 ",
        " ws://127.0.0.1:18832 ", " http://127.0.0.1:* ", " ws://127.0.0.1:* ", " 'self' "})
    EXPECT_NE(connect.find(source), std::string::npos) << source << " in" << connect;
  // "not" would reveal the invalid entry, " * " a wildcard, "https: " a scheme-only source, and
  // "'unsafe" an unsafe keyword.
  for (const char* absent : {"not", " * ", "https: ", "'unsafe"})
    EXPECT_EQ(connect.find(absent), std::string::npos) << absent << " in" << connect;
  for (const char* name :
       {"frame-src", "worker-src", "object-src", "base-uri", "form-action", "frame-ancestors"})
    EXPECT_EQ(policy.at(name), " 'none' ") << name;
  // No directive at all may carry an unsafe keyword.
  for (const auto& [name, value] : policy) EXPECT_EQ(value.find("unsafe"), std::string::npos) << name;
}

}  // namespace
}  // namespace zd
