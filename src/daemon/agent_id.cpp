#include "agent_id.h"

#include <algorithm>

#include "text.h"

namespace zd {

std::expected<void, std::string> check_agent_id(std::string_view agent_id) {
  if (agent_id.empty()) return std::unexpected(std::string(kEmptyAgentId));
  return {};
}

std::string sanitize_id(std::string_view agent_id) {
  std::string out;
  out.reserve(agent_id.size());
  // Walk characters so one non-ASCII character becomes one "_"; a byte that starts no well-formed
  // character is one "_" of its own, so the character after it is never swallowed.
  for (std::size_t i = 0; i < agent_id.size();) {
    auto c = static_cast<unsigned char>(agent_id[i]);
    std::size_t len = std::max<std::size_t>(utf8_char_length(agent_id, i), 1);
    bool keep =
        len == 1 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
    out.push_back(keep ? static_cast<char>(c) : '_');
    i += len;
  }
  return out;
}

}  // namespace zd
