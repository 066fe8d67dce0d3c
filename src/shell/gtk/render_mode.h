// Whether the web view composites its page in layers. With a GPU that is cheap; without one WebKit
// composites on the CPU, and every frame of any animation recomposes the whole window (one pulsing dot
// kept most of a core busy) while every layer keeps a backing store. Without a GPU the page is drawn
// directly, repainting only what changed.
#pragma once

#include <filesystem>

namespace zd {

// True when `dri_dir` (normally /dev/dri) holds a DRM render node (renderD128 and so on): the GPU that
// WebKit composites on. A missing or unreadable directory means none.
bool has_render_node(const std::filesystem::path& dri_dir);

}  // namespace zd
