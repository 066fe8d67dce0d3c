// An HTTP GET on the calling thread (a worker's), with the body kept in memory up to a bound and each
// received chunk reported. Never touches the main loop.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace zd::updater {

struct DownloadEvents {
  // Once, when the answer's head arrived: its content length, none when the server did not say.
  std::function<void(std::optional<std::uint64_t>)> started;
  // Per chunk received, with its length in bytes.
  std::function<void(std::size_t)> chunk;
  // Once, after the last chunk.
  std::function<void()> finished;
};

// The body of a 2xx answer; fails with a message for an address that cannot be reached, another status,
// a body larger than `max_bytes` or a broken transfer.
std::expected<std::string, std::string> http_get(const std::string& url, std::size_t max_bytes,
                                                 const DownloadEvents& events = {});

}  // namespace zd::updater
