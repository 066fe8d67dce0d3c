// The embedded front-end: Brotli-compressed files keyed by URL path, and the lookup rule by which the
// window's requests are answered. Free of GTK so it is tested headless.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zd {

struct EmbeddedAsset {
  const char* path;           // URL path with a leading "/"
  const unsigned char* data;  // Brotli-compressed bytes
  std::size_t size;           // compressed size
  std::size_t raw_size;       // size after decompression
};

// The table compiled into the executable, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

struct AssetResponse {
  std::string path;          // the table key that answered
  std::string bytes;         // decompressed
  std::string content_type;  // e.g. "text/html"
};

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view key);

// Percent-decodes the request path, drops one trailing "/", and tries the path, then ".html", then
// "/index.html", then the page document itself. Empty when not even the page document is present or
// the stored bytes do not decompress.
std::optional<AssetResponse> resolve_asset(std::span<const EmbeddedAsset> table,
                                           std::string_view request_path);

std::string percent_decode(std::string_view s);
std::string content_type_for(std::string_view path);
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace zd
