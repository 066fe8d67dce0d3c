/*
 * Checks the page, then the devices, before a remembered answer can allow anything.
 */
#include "media_permission.h"

#include "page_guard.h"

namespace zd {

MediaAnswer decide_media_request(std::string_view local_origin, const MediaRequest& request,
                                 std::optional<bool> remembered) {
  if (!is_local_page(local_origin, request.page_url)) return MediaAnswer::Deny;
  // Audio together with video or a screen is denied even when the user allowed the microphone.
  if (!request.audio || request.video || request.display) return MediaAnswer::Deny;
  if (remembered) return *remembered ? MediaAnswer::Allow : MediaAnswer::Deny;
  return MediaAnswer::AskUser;
}

}  // namespace zd
