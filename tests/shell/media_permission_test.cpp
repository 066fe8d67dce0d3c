// Which capture requests of the web view reach the user, without a display.
#include "media_permission.h"

#include <gtest/gtest.h>

#include <optional>

namespace zd {
namespace {

// The cases show a match needs this exact scheme and host, with or without a path after them.
constexpr std::string_view kOrigin = "zudodure-app://localhost";

// Only an audio-only request from the app's own origin gets past the rule. It asks the user unless
// an answer from this run is remembered. A camera, the screen or no device at all is denied even
// when allow was remembered, and so is every other page.
TEST(MediaPermission, OnlyTheAppsOwnPageMayAskForTheMicrophone) {
  struct Case {
    const char* name;
    const char* page;
    bool audio, video, display;
    std::optional<bool> remembered;
    MediaAnswer expected;
  } cases[] = {
      {"the app's page asks for the first time", "zudodure-app://localhost/index.html", true, false, false,
       std::nullopt, MediaAnswer::AskUser},
      {"the origin itself", "zudodure-app://localhost", true, false, false, std::nullopt,
       MediaAnswer::AskUser},
      {"allowed earlier in this run", "zudodure-app://localhost/", true, false, false, true,
       MediaAnswer::Allow},
      {"denied earlier in this run", "zudodure-app://localhost/", true, false, false, false,
       MediaAnswer::Deny},
      {"a camera as well", "zudodure-app://localhost/", true, true, false, true, MediaAnswer::Deny},
      {"a camera alone", "zudodure-app://localhost/", false, true, false, std::nullopt, MediaAnswer::Deny},
      {"the screen", "zudodure-app://localhost/", false, false, true, true, MediaAnswer::Deny},
      {"no device at all", "zudodure-app://localhost/", false, false, false, true, MediaAnswer::Deny},
      {"a web page in the main frame", "https://example.com/", true, false, false, true, MediaAnswer::Deny},
      {"a loopback page", "http://127.0.0.1:8787/", true, false, false, std::nullopt, MediaAnswer::Deny},
      {"a host that merely begins like the app's", "zudodure-app://localhost.evil/", true, false, false, true,
       MediaAnswer::Deny},
      {"a file", "file:///tmp/page.html", true, false, false, true, MediaAnswer::Deny},
      {"no page yet", "", true, false, false, true, MediaAnswer::Deny},
  };
  // The remembered answer is passed in, not stored, so one case cannot affect the next.
  for (const auto& c : cases) {
    MediaRequest request{c.page, c.audio, c.video, c.display};
    EXPECT_EQ(decide_media_request(kOrigin, request, c.remembered), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zd
