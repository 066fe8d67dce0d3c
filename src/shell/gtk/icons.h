// The application icon's PNG files, decoded: for the window's icon list and for installing them into the
// icon theme at their sizes.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <span>
#include <vector>

#include "gtk/glib_ptr.h"

namespace zd {

// One image per PNG file that decodes; a file that does not is left out.
std::vector<GObjectPtr<GdkPixbuf>> decode_icons(std::span<const std::span<const unsigned char>> pngs);

}  // namespace zd
