// The shell service's opener scope: which addresses the page may hand to the system's default handler.
#pragma once

#include <string_view>

namespace zd {

// True for mailto:, tel:, http:// and https:// addresses that match the default scope
// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ and are no longer than the opener takes; files, bare paths and
// every other scheme are refused so the page cannot start programs or open files. Linear in the length.
bool open_scope_allows(std::string_view address);

}  // namespace zd
