/*
 * Finds the Node runtime for a daemon: the bundled one under the resource directory, the PATH
 * entries, and version-manager directories under HOME. augmented_path builds the daemon's PATH
 * from the bundled bin directory, then the current PATH, then each candidate directory not already
 * on it. resolve_npx_dir searches the same places for npx. detect_node runs the node beside that
 * npx with --version under a time limit, and answers the npx path with the trimmed version.
 */
#include "node_runtime.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "daemon_log.h"
#include "process/child_process.h"
#include "text.h"

namespace zd {

namespace {

namespace fs = std::filesystem;

// A version is one short line; a program that prints more is not the Node runtime.
constexpr std::size_t kMaxVersionOutput = 4096;
constexpr std::string_view kNodeTimedOut =
    "node --version did not answer in time; its version stays unknown: ";

// Splits at every colon and keeps empty entries: "a::b" gives "a", "" and "b", and an empty list
// gives one empty entry.
std::vector<std::string> split_path_list(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = list.find(':', start);
    out.emplace_back(list.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return out;
}

// Components as the comparison sees them: a trailing or repeated "/" and inner "." make no difference.
std::pair<bool, std::vector<std::string_view>> components(std::string_view p) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t slash = p.find('/', start);
    std::string_view part =
        p.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // A leading "." is kept, so "./a" and "a" differ while "a/./b" equals "a/b"; the bool records
    // whether the path is absolute.
    if (!part.empty() && !(part == "." && !parts.empty())) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return {!p.empty() && p.front() == '/', parts};
}

bool same_path(std::string_view a, std::string_view b) {
  return components(a) == components(b);
}

// Adds <entry>/suffix for every entry without checking it exists; an unreadable directory adds
// nothing, and an iteration error stops early.
void add_version_dirs(std::vector<fs::path>& out, const fs::path& versions, const fs::path& suffix) {
  std::error_code ec;
  fs::directory_iterator it(versions, ec);
  if (ec) return;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path() / suffix);
  }
}

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool has_file(const fs::path& dir, const char* name) {
  std::error_code ec;
  return fs::exists(dir / name, ec);
}

// Runs `program --version` and waits for it at most `limit`; standard output when it ended with status 0
// in time, else none. One that does not end in time is killed with everything it started.
std::optional<std::string> run_version(const fs::path& program, std::chrono::milliseconds limit) {
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done_cv;
    std::string out;
    std::optional<int> code;
    bool done = false;
  };
  auto outcome = std::make_shared<Outcome>();
  // Output is appended only while the collected text is below kMaxVersionOutput, so it stays
  // within that limit plus one line.
  auto child =
      spawn_child({program, {"--version"}, current_environment(), {}, /*stdin_at_end=*/true},
                  [outcome](const ChildEvent& e) {
                    std::lock_guard lock(outcome->mutex);
                    if (e.kind == ChildEvent::Kind::Stdout && outcome->out.size() < kMaxVersionOutput)
                      outcome->out += e.line;
                    if (e.kind == ChildEvent::Kind::Terminated) {
                      outcome->code = e.exit_code;
                      outcome->done = true;
                      outcome->done_cv.notify_all();
                    }
                  });
  if (!child) return std::nullopt;
  std::unique_lock lock(outcome->mutex);
  // The predicate also covers a termination that came before the wait began. On timeout the lock
  // is dropped before the kill so the handler, which locks the same mutex, is not held up; the
  // shared Outcome stays valid for events after return.
  if (!outcome->done_cv.wait_for(lock, limit, [&] { return outcome->done; })) {
    lock.unlock();
    child->kill();
    write_log_line(std::string(kNodeTimedOut) + path_text(program) + "\n");
    return std::nullopt;
  }
  // A signal leaves code empty, which also differs from 0, so a killed program yields no output.
  if (outcome->code != 0) return std::nullopt;
  return outcome->out;
}

// An empty or all-whitespace string gives an empty string, which detect_node treats as an unknown
// version.
std::string trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(kSpace) - first + 1));
}

}  // namespace

std::string to_json(const NodeInfo& info) {
  nlohmann::ordered_json out;
  out["npx_path"] = info.npx_path;
  // A missing version is written as JSON null rather than left out.
  out["version"] = info.version ? nlohmann::ordered_json(*info.version) : nlohmann::ordered_json(nullptr);
  return out.dump();
}

std::vector<fs::path> node_candidate_dirs(std::span<const fs::path> install_dirs) {
  std::vector<fs::path> all(install_dirs.begin(), install_dirs.end());
  // Without HOME only the given install directories are considered; each candidate is kept, in the
  // listed order, only if it is a directory now.
  if (const char* home_env = std::getenv("HOME")) {
    fs::path home = home_env;
    all.push_back(home / ".volta/bin");
    all.push_back(home / ".asdf/shims");
    add_version_dirs(all, home / ".nvm/versions/node", "bin");
    add_version_dirs(all, home / "Library/Application Support/fnm/node-versions", "installation/bin");
  }
  std::vector<fs::path> present;
  for (auto& dir : all)
    if (is_dir(dir)) present.push_back(std::move(dir));
  return present;
}

std::optional<fs::path> bundled_node_dir(const AppHandle& app) {
  if (!app.resource_dir) return std::nullopt;
  // The bundled runtime counts only when its bin directory holds a file named node.
  fs::path dir = *app.resource_dir / "binaries" / "daemon" / "_node" / "bin";
  if (!has_file(dir, "node")) return std::nullopt;
  return dir;
}

std::string augmented_path(const std::optional<fs::path>& bundled, std::span<const fs::path> install_dirs) {
  const char* path_env = std::getenv("PATH");
  std::string current = path_env ? path_env : "";
  std::vector<std::string> list;
  if (bundled) list.push_back(bundled->native());
  // An empty PATH contributes nothing: an empty entry would put the daemon's working directory on it.
  if (!current.empty())
    for (auto& entry : split_path_list(current)) list.push_back(std::move(entry));
  for (const auto& dir : node_candidate_dirs(install_dirs)) {
    bool present = false;
    // Candidates already listed are not added again; they are compared by components, so "/a/b/"
    // matches "/a/b".
    for (const auto& entry : list) present = present || same_path(entry, dir.native());
    if (!present) list.push_back(dir.native());
  }
  std::string joined;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Joining an entry that holds a colon would split it in two, so the unchanged PATH is answered
    // instead.
    if (list[i].find(':') != std::string::npos) return current;
    if (i) joined += ':';
    joined += list[i];
  }
  return joined;
}

std::optional<fs::path> resolve_npx_dir(const AppHandle& app) {
  // The bundled directory wins only when it holds npx as well as node; otherwise PATH entries come
  // before the candidate directories.
  if (auto bundled = bundled_node_dir(app); bundled && has_file(*bundled, "npx")) return bundled;
  if (const char* path_env = std::getenv("PATH"))
    for (const auto& entry : split_path_list(path_env))
      if (has_file(entry, "npx")) return fs::path(entry);
  for (const auto& dir : node_candidate_dirs(app.node_install_dirs))
    if (has_file(dir, "npx")) return dir;
  return std::nullopt;
}

std::optional<NodeInfo> detect_node(const AppHandle& app, std::chrono::milliseconds limit) {
  auto dir = resolve_npx_dir(app);
  if (!dir) return std::nullopt;
  // node is run from the directory where npx was found; a failed, timed-out or empty version
  // leaves version unset, and npx_path is still answered.
  NodeInfo info{path_text(*dir / "npx"), std::nullopt};
  if (auto out = run_version(*dir / "node", limit)) {
    std::string version = trim(utf8_lossy(*out));
    if (!version.empty()) info.version = std::move(version);
  }
  return info;
}

}  // namespace zd
