// Reading a file's bytes for the page (attachments picked in the file dialog or dropped on the window).
// Only regular files, up to a size the page can hold, on a small pool of the service's own: a slow disk
// never holds up the command pool that starts daemons.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

inline constexpr std::size_t kReadFileLimit = 32u << 20;

// The file's bytes when it is a regular file of at most `limit` bytes; otherwise the system's error text
// ("No such file or directory", "Is a directory", "Permission denied") or a refusal that names the path.
// Never blocks on a FIFO or device and never reads more than `limit` + 1 bytes.
std::expected<std::string, std::string> read_regular_file(const std::string& path, std::size_t limit);

// The bytes as the page receives them: a JSON array of numbers 0-255.
std::string bytes_as_json_array(std::string_view bytes);

// Whether `path` matches one of the scope's allowed patterns ("**" matches every path; "*" stays within
// one path segment).
bool path_in_scope(const std::vector<std::string>& allowed, const std::string& path);

}  // namespace zd
