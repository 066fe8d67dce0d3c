// HTTP GETs of the updater on the calling thread (a worker's): the body handed on a piece at a time as it
// arrives, with a bound on its size and each received piece reported. Never touches the main loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zd::updater {

struct DownloadEvents {
  // Once, when the answer's head arrived: its content length, none when the server did not say.
  std::function<void(std::optional<std::uint64_t>)> started;
  // Per chunk received, with its length in bytes.
  std::function<void(std::size_t)> chunk;
  // Once, after the last chunk.
  std::function<void()> finished;
};

// The slowest a transfer may be: one that moves less than `bytes` in any `window` (from the request on,
// whatever the server promises) ends with an error. Tests give a short window.
struct StallLimit {
  std::uint64_t bytes = 1024;
  std::chrono::milliseconds window = std::chrono::seconds(60);
};

// Takes each piece of the body as it arrives; a failure ends the download with its text.
using BodySink = std::function<std::expected<void, std::string>(std::string_view)>;

// Where the updater may fetch from: https anywhere; plain http only on this machine (a loopback address
// or "localhost"), as anyone on the way could change what plain http carries. The reason otherwise.
std::expected<void, std::string> check_update_address(std::string_view url);

// GETs `url`, following at most a few redirects, each to an address `check_update_address` accepts, and
// hands the body of the 2xx answer to `sink`. Fails with a message for an address that is refused or
// cannot be reached, another status, a body larger than `max_bytes`, a broken transfer, or one slower
// than `stall` allows.
std::expected<void, std::string> http_get(const std::string& url, std::size_t max_bytes, const BodySink& sink,
                                          const DownloadEvents& events = {}, StallLimit stall = {});

}  // namespace zd::updater
