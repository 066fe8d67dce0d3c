// Finding a Node runtime for the daemon's browser tool server (started through `npx`): the PATH every
// daemon gets, and the answer of the detect_node command.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app_handle.h"

namespace zd {

struct NodeInfo {
  std::string npx_path;
  std::optional<std::string> version;
};

// Compact JSON with the keys in the order npx_path, version (null when unknown).
std::string to_json(const NodeInfo& info);

// Well-known install locations that exist as directories, scanned afresh at every call: `install_dirs`
// (AppHandle::node_install_dirs), then the version managers' directories under HOME.
std::vector<std::filesystem::path> node_candidate_dirs(std::span<const std::filesystem::path> install_dirs);

// <resource dir>/binaries/daemon/_node/bin, when it holds `node`.
std::optional<std::filesystem::path> bundled_node_dir(const AppHandle& app);

// The PATH value a daemon is started with.
std::string augmented_path(const std::optional<std::filesystem::path>& bundled,
                           std::span<const std::filesystem::path> install_dirs);

// The first directory that holds `npx`: the bundled runtime, then PATH, then the candidates.
std::optional<std::filesystem::path> resolve_npx_dir(const AppHandle& app);

// How long `node --version` may take before its version counts as unknown.
inline constexpr std::chrono::milliseconds kNodeVersionLimit = std::chrono::seconds(5);

// Where `npx` is and what `node --version` says; none when no `npx` is found. Blocks the calling thread
// (a worker) until node ends, at most `limit`: a node that does not answer in time is killed and its
// version is null.
std::optional<NodeInfo> detect_node(const AppHandle& app,
                                    std::chrono::milliseconds limit = kNodeVersionLimit);

}  // namespace zd
