#include "gtk/scheme.h"

#include "gtk/glib_ptr.h"
#include "page_guard.h"

namespace zd {

namespace {
struct SchemeSource {
  std::span<const EmbeddedAsset> assets;
  std::string content_policy;
};

std::string sha256_base64(std::string_view text) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  GCharPtr encoded(g_base64_encode(digest, length));
  return encoded.get();
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto& source = *static_cast<const SchemeSource*>(data);
  const auto& assets = source.assets;
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = resolve_asset(assets, path ? path : "/");
  if (!asset) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto* bytes = new std::string(std::move(asset->bytes));
  GBytesPtr body(g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_content_type(response.get(), asset->content_type.c_str());
  if (asset->content_type.starts_with("text/html")) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", source.content_policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  }
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}
}  // namespace

std::string page_content_policy(const AppContext& ctx) {
  const std::string origin = ctx.app_origin();
  PagePolicySources sources{origin, ctx.remote_origins, {}};
  // The document as it is served; its inline scripts (the theme stamp) run by their hash alone.
  const std::string page = "/" + ctx.window.url;
  if (auto document = resolve_asset(ctx.assets, page))
    for (auto script : inline_scripts(document->bytes))
      sources.inline_script_hashes.push_back(sha256_base64(script));
  return content_security_policy(sources);
}

void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           std::span<const EmbeddedAsset> assets, std::string content_policy) {
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset,
                                         new SchemeSource{assets, std::move(content_policy)},
                                         [](gpointer p) { delete static_cast<SchemeSource*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace zd
