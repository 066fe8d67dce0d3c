// The application's own origin: a custom URI scheme whose pages come from the embedded asset table,
// registered as secure and CORS-enabled so its pages get a secure context and may call the gateways.
#pragma once

#include <webkit2/webkit2.h>

#include <span>
#include <string>

#include "asset_table.h"

namespace zd {

// `assets` must outlive the web context.
void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           std::span<const EmbeddedAsset> assets);

}  // namespace zd
