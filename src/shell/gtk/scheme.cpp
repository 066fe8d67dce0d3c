/*
 * Serves the application's own scheme from the embedded asset table and hands over answers kept in
 * the answer store. register_asset_scheme gives WebKit a heap SchemeSource, which WebKit frees
 * through the destroy callback. serve_asset checks each request against the answer path first and
 * then against the asset table. page_content_policy builds the policy string that HTML documents
 * carry, including hashes of the page's inline scripts.
 */
#include "gtk/scheme.h"

#include "gtk/glib_ptr.h"
#include "page_guard.h"

namespace zd {

namespace {
struct SchemeSource {
  std::span<const EmbeddedAsset> assets;
  std::string content_policy;
  std::shared_ptr<AnswerStore> answers;
};

// Moves the bytes into a heap string that the GBytes frees when the last reader lets go, so the
// body is never copied again. Only callers that pass a policy get a Content-Security-Policy
// header; the status is always 200.
void finish_with(WebKitURISchemeRequest* request, std::string bytes, const char* content_type,
                 const std::string* content_policy) {
  auto* owned = new std::string(std::move(bytes));
  GBytesPtr body(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  if (content_policy) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", content_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  }
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Unknown paths and answers that were already taken both fail the request with a not-found I/O
// error.
void finish_not_found(WebKitURISchemeRequest* request) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Returns the base64 of the 32-byte SHA-256 digest, which is always 44 characters long. It hashes
// the exact bytes of the script, so any change to a script, even whitespace, gives a different
// hash.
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
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request with no path is treated as the root, "/".
  const std::string_view wanted = path ? path : "/";
  // Answer paths are checked before the asset table, so an asset under the same prefix can never
  // be served.
  if (wanted.starts_with(kAnswerPath)) {
    auto answer = source.answers->take(wanted);
    if (!answer) return finish_not_found(request);
    return finish_with(request, std::move(*answer), "application/json", nullptr);
  }
  auto asset = resolve_asset(source.assets, wanted);
  if (!asset) return finish_not_found(request);
  // The prefix test also matches types that carry parameters, such as "text/html; charset=utf-8";
  // every other type goes out without the policy header.
  const bool document = asset->content_type.starts_with("text/html");
  finish_with(request, std::move(asset->bytes), asset->content_type.c_str(),
              document ? &source.content_policy : nullptr);
}
}  // namespace

std::string page_content_policy(const AppContext& ctx) {
  const std::string origin = ctx.app_origin();
  PagePolicySources sources{origin, ctx.remote_origins, {}};
  // The document as it is served; its inline scripts (the theme stamp) run by their hash alone.
  const std::string page = "/" + ctx.window.url;
  // If the page document isn't in the table, the policy carries no script hashes.
  if (auto document = resolve_asset(ctx.assets, page))
    for (auto script : inline_scripts(document->bytes))
      sources.inline_script_hashes.push_back(sha256_base64(script));
  return content_security_policy(sources);
}

void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           std::span<const EmbeddedAsset> assets, std::string content_policy,
                           std::shared_ptr<AnswerStore> answers) {
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), serve_asset,
      new SchemeSource{assets, std::move(content_policy), std::move(answers)},
      [](gpointer p) { delete static_cast<SchemeSource*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace zd
