/*
 * Lists the directory with error-code iteration, so a failure to open it or an error partway
 * through the listing ends the scan as no render node.
 */
#include "gtk/render_mode.h"

namespace zd {

bool has_render_node(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

}  // namespace zd
