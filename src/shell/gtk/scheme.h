// The application's own origin: a custom URI scheme whose pages come from the embedded asset table,
// registered as secure and CORS-enabled so its pages get a secure context and may call the gateways. Page
// documents carry the application's content-security policy.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <span>
#include <string>

#include "answer_store.h"
#include "app_context.h"
#include "asset_table.h"

namespace zd {

// The content-security policy of the application's page: its own scheme, the gateways, the loopback
// daemons and the page document's inline scripts by hash.
std::string page_content_policy(const AppContext& ctx);

// `assets` must outlive the web context. HTML documents are answered with `content_policy`; the paths of
// `answers` with the answer kept there, once.
void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           std::span<const EmbeddedAsset> assets, std::string content_policy,
                           std::shared_ptr<AnswerStore> answers);

}  // namespace zd
