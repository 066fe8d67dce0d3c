// The single-instance guard's parts: where its socket lives, which directory and socket it trusts, and the
// message a later launch hands over.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "event_hub.h"

namespace zd {

// A directory that only `uid` can enter: a real directory (not a link), owned by `uid`, with no rights for
// group or others. The reason otherwise.
std::expected<void, std::string> check_private_dir(const std::filesystem::path& dir, uid_t uid);

// The directory of the guard's socket: `runtime_dir` ($XDG_RUNTIME_DIR) when it is private, else
// `<temp_dir>/<identifier>-<uid>`, created with mode 0700 (and made private when it is ours). Refuses a
// directory that another user owns.
std::expected<std::filesystem::path, std::string> socket_dir(const std::string& identifier,
                                                             const std::optional<std::string>& runtime_dir,
                                                             const std::filesystem::path& temp_dir,
                                                             uid_t uid);

// Refuses a socket path that holds something other than a socket of `uid`; nothing there is fine.
std::expected<void, std::string> check_socket(const std::filesystem::path& path, uid_t uid);

// What a later launch hands over, and its reading by the running instance (bounded; bad input gives an
// empty launch).
std::string hand_over_message(const SecondLaunch& launch);
SecondLaunch read_hand_over(std::string_view message);

// This launch as the running instance should see it: arguments, working directory, and the launcher's
// activation token (XDG_ACTIVATION_TOKEN on Wayland, else DESKTOP_STARTUP_ID) when there is one.
SecondLaunch this_launch(const std::vector<std::string>& args);

// The largest hand-over a running instance takes; a launch's arguments never come near it.
inline constexpr std::size_t kHandOverLimit = 1u << 20;

enum class HandOver { Taken, NoInstance };

// Offers the launch to an instance listening at `socket`: Taken once it confirmed, NoInstance when nothing
// listens there (no socket, or one left by an instance that is gone). An error text when something listens
// but the launch cannot be handed over (larger than the limit, no confirmation within `wait`): that socket
// belongs to a live instance and this launch must not take its place.
std::expected<HandOver, std::string> hand_over(const std::filesystem::path& socket,
                                               const SecondLaunch& launch,
                                               std::chrono::milliseconds wait = std::chrono::seconds(5));

}  // namespace zd
