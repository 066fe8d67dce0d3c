// The system's text for an error number. std::strerror may answer in one buffer that every thread
// shares, so a failure on one thread could be reported with another's text; the GNU strerror_r answers
// in the caller's buffer or with a constant text.
#pragma once

#include <cstring>
#include <expected>
#include <string>

namespace zd {

inline std::string error_text(int err) {
  char buffer[256];
  return ::strerror_r(err, buffer, sizeof buffer);
}

// The same text as the failure of a call that answers std::expected<..., std::string>.
inline std::unexpected<std::string> os_error(int err) {
  return std::unexpected(error_text(err));
}

}  // namespace zd
