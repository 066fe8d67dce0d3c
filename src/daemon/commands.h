// The bodies of the front-end's own commands. Each answers a value or one error text.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "app_handle.h"
#include "local_daemon_info.h"

namespace zd {

inline constexpr std::string_view kNotRunning = "agent daemon is not running";
inline constexpr std::string_view kNotHealthy = "daemon did not become healthy in time";
inline constexpr std::string_view kInvalidPath = "invalid path";
inline constexpr std::string_view kFileNotFound = "file not found: ";
inline constexpr std::string_view kOutsideAgentDir = "path is outside the agent directory";
inline constexpr std::string_view kExecutableRefused = "refusing to open an executable file";
inline constexpr std::string_view kRunnableRefused = "refusing to open a launcher or a script";
inline constexpr std::string_view kInstallerRefused = "refusing to open a program or an installer package";
inline constexpr std::string_view kSpecialFileRefused =
    "refusing to open a pipe, a socket or a device: only files and folders can be opened";
inline constexpr std::string_view kRemoveFailed = "failed to remove agent data: ";
inline constexpr std::string_view kOnlyHttp = "only http(s) URLs may be opened";

inline constexpr std::chrono::milliseconds kHealthWait = std::chrono::seconds(30);

using DaemonAnswer = std::expected<LocalDaemonInfo, std::string>;
using NullAnswer = std::expected<void, std::string>;

DaemonAnswer start_agent_daemon(const AppHandle& app, const std::string& agent_id);

NullAnswer stop_agent_daemon(const AppHandle& app, const std::string& agent_id);

// Looks the agent up on the calling thread; the health wait runs on app.blocking, which then calls
// `done`. `done` is called exactly once, possibly before this returns.
void get_agent_daemon(const AppHandle& app, const std::string& agent_id,
                      std::function<void(DaemonAnswer)> done,
                      std::chrono::milliseconds health_wait = kHealthWait);

DaemonAnswer set_browser_headless(const AppHandle& app, const std::string& agent_id, bool headless);

NullAnswer remove_agent_data(const AppHandle& app, const std::string& agent_id);

NullAnswer open_agent_file(const AppHandle& app, const std::string& agent_id, const std::string& rel_path);

NullAnswer open_external(const AppHandle& app, const std::string& url);

}  // namespace zd
