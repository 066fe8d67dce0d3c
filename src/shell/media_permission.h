// Who may use a capture device through the web view. Dictation records the user's voice from the
// application's own page; nothing else (a page of another origin in the main frame, a camera, a screen
// capture) gets a device. The user is asked once per run; the answer stands until the app quits.
#pragma once

#include <optional>
#include <string_view>

namespace zd {

// What the web view asks for, and the address of the page in its main frame. Frames of other origins
// inside the app's page cannot ask at all: the web view's permissions policy keeps capture to the page's
// own origin unless the page delegates it, which the app's page never does.
struct MediaRequest {
  std::string_view page_url;
  bool audio = false;
  bool video = false;
  bool display = false;
};

enum class MediaAnswer { Deny, Allow, AskUser };

// Denies other pages and anything beyond the microphone; otherwise the answer the user gave earlier in
// this run, or asks.
MediaAnswer decide_media_request(std::string_view local_origin, const MediaRequest& request,
                                 std::optional<bool> remembered);

}  // namespace zd
