#include "asset_table.h"

namespace zd {
extern const EmbeddedAsset kEmbeddedAssets[];  // generated from the front-end build
extern const std::size_t kEmbeddedAssetCount;

std::span<const EmbeddedAsset> embedded_assets() {
  return {kEmbeddedAssets, kEmbeddedAssetCount};
}
}  // namespace zd
