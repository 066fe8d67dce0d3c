// Assembles the compiled-in application context.
#pragma once

#include <span>

#include "app_context.h"

namespace zd {
AppContext build_app_context(std::span<const EmbeddedAsset> assets);
}
