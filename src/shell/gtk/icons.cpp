/*
 * Decodes each PNG buffer with a new GdkPixbuf loader and keeps, in input order, only the images
 * whose write and close both succeed.
 */
#include "gtk/icons.h"

namespace zd {

std::vector<GObjectPtr<GdkPixbuf>> decode_icons(std::span<const std::span<const unsigned char>> pngs) {
  std::vector<GObjectPtr<GdkPixbuf>> images;
  for (auto png : pngs) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) continue;
    const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
    // The loader owns its pixbuf, so an extra reference keeps the image alive after the loader is
    // released at the end of the iteration.
    if (written && closed && image) images.emplace_back(GDK_PIXBUF(g_object_ref(image)));
  }
  return images;
}

}  // namespace zd
