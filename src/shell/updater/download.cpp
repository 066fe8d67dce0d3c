#include "updater/download.h"

#include <libsoup/soup.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "owned.h"

namespace zd::updater {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr unsigned kIdleTimeoutSeconds = 30;

template <typename T>
using GOwned = Owned<T, g_object_unref>;
using ErrorPtr = Owned<GError, g_error_free>;
using GCharPtrOwned = Owned<char, g_free>;
using UriPtr = Owned<GUri, g_uri_unref>;

constexpr int kMaxRedirects = 5;

std::string describe(const std::string& url, const GError* error) {
  return "cannot download " + url + ": " + (error ? error->message : "unknown error");
}

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string stall_text(const StallLimit& limit) {
  const auto bytes = limit.bytes % 1024 == 0 ? std::to_string(limit.bytes / 1024) + " KiB"
                                             : std::to_string(limit.bytes) + " bytes";
  const auto ms = limit.window.count();
  const auto window = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return "less than " + bytes + " arrived in " + window;
}

// Cancels a transfer that moves less than the limit's bytes in any of its windows. A watcher thread waits
// for the moment the last window would end short and cancels the transfer's reads then, so a server that
// sends nothing, or a byte now and then, holds the download no longer than one window.
class StallGuard {
 public:
  explicit StallGuard(StallLimit limit) : limit_(limit), cancel_(g_cancellable_new()) {
    marks_.emplace_back(Clock::now(), 0);
    watcher_ = std::thread([this] { watch(); });
  }
  ~StallGuard() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    watcher_.join();
  }
  StallGuard(const StallGuard&) = delete;
  StallGuard& operator=(const StallGuard&) = delete;

  GCancellable* cancellable() const { return cancel_.get(); }

  void moved(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    total_ += bytes;
    marks_.emplace_back(Clock::now(), total_);
    // A window that ends at the moment of a mark holds what arrived after it: marks that leave at least
    // the limit after them can no longer decide a window.
    while (marks_.front().second + limit_.bytes <= total_) marks_.pop_front();
  }

  bool stalled() const {
    std::lock_guard lock(mutex_);
    return stalled_;
  }

 private:
  using Clock = std::chrono::steady_clock;

  void watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      // The first window to end short begins at the oldest mark that still counts.
      const auto deadline = marks_.front().first + limit_.window;
      if (Clock::now() >= deadline) {
        stalled_ = true;
        g_cancellable_cancel(cancel_.get());
        return;
      }
      changed_.wait_until(lock, deadline);
    }
  }

  const StallLimit limit_;
  GOwned<GCancellable> cancel_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<Clock::time_point, std::uint64_t>> marks_;  // (when, bytes so far), oldest first
  std::uint64_t total_ = 0;
  bool done_ = false, stalled_ = false;
  std::thread watcher_;
};

}  // namespace

std::expected<void, std::string> check_update_address(std::string_view url) {
  const std::string text(url);
  UriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  const char* scheme = uri ? g_uri_get_scheme(uri.get()) : nullptr;
  const char* host = uri ? g_uri_get_host(uri.get()) : nullptr;
  if (!scheme) return std::unexpected("the update address " + text + " is not valid");
  const bool https = g_ascii_strcasecmp(scheme, "https") == 0;
  if (!https && g_ascii_strcasecmp(scheme, "http") != 0)
    return std::unexpected("the update address " + text + " is not http or https");
  if (!host || !*host) return std::unexpected("the update address " + text + " is not valid");
  if (https) return {};
  GOwned<GInetAddress> address(g_inet_address_new_from_string(host));
  if (g_ascii_strcasecmp(host, "localhost") == 0 ||
      (address && g_inet_address_get_is_loopback(address.get())))
    return {};
  return std::unexpected("the update address " + text +
                         " is refused: plain http is accepted only on this machine (loopback); use https");
}

std::expected<void, std::string> http_get(const std::string& url, std::size_t max_bytes, const BodySink& sink,
                                          const DownloadEvents& events, StallLimit stall) {
  StallGuard guard(stall);
  std::string current = url;
  // A failure of the transfer; one the guard caused says so.
  const auto broken = [&](const GError* error) {
    return std::unexpected(guard.stalled() ? "cannot download " + current + ": " + stall_text(stall)
                                           : describe(current, error));
  };
  // A session of its own on this thread: libsoup sessions belong to the thread that uses them.
  GOwned<SoupSession> session(soup_session_new_with_options("timeout", kIdleTimeoutSeconds, "idle-timeout",
                                                            kIdleTimeoutSeconds, nullptr));
  // The bytes as sent, never decompressed on the way: the length and the signature are the package's.
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);

  // Redirects are followed here, so that each address is checked before anything is asked of it.
  GOwned<SoupMessage> message;
  GOwned<GInputStream> body;
  GError* raw_error = nullptr;
  for (int redirects = 0;; ++redirects) {
    if (auto allowed = check_update_address(current); !allowed) return std::unexpected(allowed.error());
    message.reset(soup_message_new("GET", current.c_str()));
    if (!message) return std::unexpected("cannot download " + current + ": not a valid address");
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    body.reset(soup_session_send(session.get(), message.get(), guard.cancellable(), &raw_error));
    ErrorPtr error(std::exchange(raw_error, nullptr));
    if (!body) return broken(error.get());
    const unsigned status = soup_message_get_status(message.get());
    const char* location =
        soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
    if (!is_redirect(status) || !location) break;
    if (redirects == kMaxRedirects) return std::unexpected("cannot download " + url + ": too many redirects");
    g_input_stream_close(body.get(), nullptr, nullptr);
    GCharPtrOwned next(g_uri_resolve_relative(current.c_str(), location, G_URI_FLAGS_NONE, nullptr));
    if (!next) return std::unexpected("cannot download " + current + ": it redirects to an invalid address");
    current = next.get();
  }
  const unsigned status = soup_message_get_status(message.get());
  if (status < 200 || status > 299)
    return std::unexpected("cannot download " + current + ": the server answered " + std::to_string(status));

  auto* headers = soup_message_get_response_headers(message.get());
  std::optional<std::uint64_t> length;
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
    length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
  const auto too_large = [&] {
    return std::unexpected("cannot download " + current + ": it is larger than " + std::to_string(max_bytes) +
                           " bytes");
  };
  if (length && *length > max_bytes) return too_large();
  if (events.started) events.started(length);

  std::uint64_t received = 0;
  std::string buffer(kChunkBytes, '\0');
  for (;;) {
    gssize n = g_input_stream_read(body.get(), buffer.data(), buffer.size(), guard.cancellable(), &raw_error);
    ErrorPtr error(std::exchange(raw_error, nullptr));
    if (n < 0) return broken(error.get());
    if (n == 0) break;
    guard.moved(static_cast<std::size_t>(n));
    received += static_cast<std::uint64_t>(n);
    if (received > max_bytes) return too_large();
    if (auto taken = sink(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !taken)
      return std::unexpected(taken.error());
    if (events.chunk) events.chunk(static_cast<std::size_t>(n));
  }
  // A body shorter than announced is a broken transfer, not a package.
  if (length && received != *length)
    return std::unexpected("cannot download " + current + ": the transfer ended early");
  g_input_stream_close(body.get(), nullptr, nullptr);
  if (events.finished) events.finished();
  return {};
}

}  // namespace zd::updater
