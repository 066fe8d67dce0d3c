#include "updater/download.h"

#include <libsoup/soup.h>

#include <memory>

namespace zd::updater {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr unsigned kIdleTimeoutSeconds = 30;

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GOwned = std::unique_ptr<T, GObjectUnref>;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

std::string describe(const std::string& url, const GError* error) {
  return "cannot download " + url + ": " + (error ? error->message : "unknown error");
}

}  // namespace

std::expected<std::string, std::string> http_get(const std::string& url, std::size_t max_bytes,
                                                 const DownloadEvents& events) {
  // A session of its own on this thread: libsoup sessions belong to the thread that uses them.
  GOwned<SoupSession> session(soup_session_new_with_options("timeout", kIdleTimeoutSeconds, "idle-timeout",
                                                            kIdleTimeoutSeconds, nullptr));
  // The bytes as sent, never decompressed on the way: the length and the signature are the package's.
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
  GOwned<SoupMessage> message(soup_message_new("GET", url.c_str()));
  if (!message) return std::unexpected("cannot download " + url + ": not a valid address");

  GError* raw_error = nullptr;
  GOwned<GInputStream> body(soup_session_send(session.get(), message.get(), nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (!body) return std::unexpected(describe(url, error.get()));
  auto status = soup_message_get_status(message.get());
  if (status < 200 || status > 299)
    return std::unexpected("cannot download " + url + ": the server answered " + std::to_string(status));

  auto* headers = soup_message_get_response_headers(message.get());
  std::optional<std::uint64_t> length;
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
    length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
  if (length && *length > max_bytes)
    return std::unexpected("cannot download " + url + ": it is larger than " + std::to_string(max_bytes) +
                           " bytes");
  if (events.started) events.started(length);

  std::string data;
  if (length) data.reserve(static_cast<std::size_t>(*length));
  char buffer[kChunkBytes];
  for (;;) {
    gssize n = g_input_stream_read(body.get(), buffer, sizeof buffer, nullptr, &raw_error);
    error.reset(raw_error);
    raw_error = nullptr;
    if (n < 0) return std::unexpected(describe(url, error.get()));
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > max_bytes)
      return std::unexpected("cannot download " + url + ": it is larger than " + std::to_string(max_bytes) +
                             " bytes");
    data.append(buffer, static_cast<std::size_t>(n));
    if (events.chunk) events.chunk(static_cast<std::size_t>(n));
  }
  // A body shorter than announced is a broken transfer, not a package.
  if (length && data.size() != *length)
    return std::unexpected("cannot download " + url + ": the transfer ended early");
  g_input_stream_close(body.get(), nullptr, nullptr);
  if (events.finished) events.finished();
  return data;
}

}  // namespace zd::updater
