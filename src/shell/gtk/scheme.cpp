#include "gtk/scheme.h"

#include "gtk/glib_ptr.h"

namespace zd {

namespace {
using Assets = std::span<const EmbeddedAsset>;

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const Assets& assets = *static_cast<const Assets*>(data);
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
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}
}  // namespace

void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           std::span<const EmbeddedAsset> assets) {
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, new Assets(assets),
                                         [](gpointer p) { delete static_cast<Assets*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace zd
