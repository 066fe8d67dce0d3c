// Hands a path or web address to the desktop's default application, detached and without waiting.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

// The longest address or path handed to the system opener: far above any real web address (servers commonly
// stop at 8 KiB) and below the kernel's limit on one program argument (128 KiB).
inline constexpr std::size_t kMaxOpenTargetBytes = 32 * 1024;

// The refusal of a target longer than kMaxOpenTargetBytes (without the target itself), or none.
std::optional<std::string> overlong_target(std::string_view target);

// True for mailto:, tel:, http:// and https:// addresses that match the default scope
// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ and are no longer than the opener takes: what the page may
// open. Files, bare paths and every other scheme are refused so the page cannot start programs or open
// files. Linear in the length.
bool open_scope_allows(std::string_view address);

using Opener = std::function<std::expected<void, std::string>(const std::string& target)>;

// Starts `xdg-open TARGET` in its own session with its standard streams on /dev/null and does not wait
// for it (a helper process reaps it). Fails with the operating system's error text, or refuses an overlong
// target.
std::expected<void, std::string> open_with_system(const std::string& target);

}  // namespace zd
