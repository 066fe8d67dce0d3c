// The shell service's opener scope: which addresses the page may hand to the system's default handler.
#pragma once

#include <string>

namespace zd {

// True for mailto:, tel:, http:// and https:// addresses that match the default scope expression; files,
// bare paths and every other scheme are refused so the page cannot start programs or open files.
bool open_scope_allows(const std::string& address);

}  // namespace zd
