/*
 * Serves the embedded front-end. A request path is percent-decoded and trimmed, then tried against
 * fallback keys by binary search in the path-sorted table. The first hit is Brotli-decompressed
 * and typed by its extension.
 */
#include "asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace zd {

namespace {
// Returns -1 for a non-hex character, so percent_decode keeps the '%' as it is.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
}  // namespace

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape needs two characters after the '%'. "a%20b" becomes "a b", while "%zz" or a
    // trailing "%4" is copied unchanged.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::string content_type_for(std::string_view path) {
  struct Kind {
    std::string_view ext, type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html"},        {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},          {".png", "image/png"},      {".svg", "image/svg+xml"},
      {".json", "application/json"}, {".ico", "image/x-icon"},   {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  };
  // The extension match is case-sensitive, so ".HTML" falls back to application/octet-stream.
  for (const auto& k : kinds)
    if (ends_with(path, k.ext)) return std::string(k.type);
  return "application/octet-stream";
}

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view key) {
  // The binary search needs the table sorted by byte-wise path order; an unsorted table would miss
  // keys that are present.
  auto it = std::lower_bound(table.begin(), table.end(), key, [](const EmbeddedAsset& a, std::string_view k) {
    return std::string_view(a.path) < k;
  });
  if (it == table.end() || std::string_view(it->path) != key) return nullptr;
  return &*it;
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
  // The buffer is sized from raw_size; any decoded length other than raw_size counts as a failure.
  std::string out(asset.raw_size, '\0');
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(asset.size, asset.data, &size, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != asset.raw_size)
    return std::nullopt;
  return out;
}

std::optional<AssetResponse> resolve_asset(std::span<const EmbeddedAsset> table,
                                           std::string_view request_path) {
  std::string path = percent_decode(request_path);
  // Only one trailing and one leading slash are dropped, so both "/" and "" become "index.html".
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::string key = "/" + path;
  // For example, "/docs/" becomes key "/docs" and tries "/docs", "/docs.html", "/docs/index.html",
  // then "/index.html", so an unknown path still gets the page document.
  const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    if (const EmbeddedAsset* asset = find_asset(table, candidate)) {
      auto bytes = decompress_asset(*asset);
      // A candidate that fails to decompress ends the lookup with nothing; later candidates are
      // not tried.
      if (!bytes) return std::nullopt;
      return AssetResponse{candidate, std::move(*bytes), content_type_for(candidate)};
    }
  }
  return std::nullopt;
}

}  // namespace zd
