// Reading a file's bytes for the page (attachments picked in the file dialog or dropped on the window).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The bytes as the page receives them: a JSON array of numbers 0-255.
std::string bytes_as_json_array(std::string_view bytes);

// Whether `path` matches one of the scope's allowed patterns ("**" matches every path; "*" stays within
// one path segment).
bool path_in_scope(const std::vector<std::string>& allowed, const std::string& path);

}  // namespace zd
