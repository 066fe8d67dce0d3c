#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "agent_dirs.h"
#include "agent_id.h"
#include "config_file.h"
#include "daemon_start.h"
#include "opener.h"
#include "paths.h"
#include "text.h"

namespace zd {

namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

// relPath without its leading "./" runs, then without its leading "/" runs; in that order.
std::string_view strip_leading(std::string_view rel) {
  while (rel.starts_with("./")) rel.remove_prefix(2);
  while (rel.starts_with("/")) rel.remove_prefix(1);
  return rel;
}

bool has_parent_piece(std::string_view rel) {
  std::size_t start = 0;
  for (;;) {
    std::size_t sep = rel.find_first_of("/\\", start);
    if (rel.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start) == "..")
      return true;
    if (sep == std::string_view::npos) return false;
    start = sep + 1;
  }
}

// What the desktop runs or installs when such a file is opened, by the end of its name (in lower case).
struct RunnableName {
  std::string_view suffix;
  std::string_view refusal;
};
constexpr RunnableName kRunnableNames[] = {
    {".desktop", kRunnableRefused},     {".sh", kRunnableRefused},           {".bash", kRunnableRefused},
    {".zsh", kRunnableRefused},         {".ksh", kRunnableRefused},          {".csh", kRunnableRefused},
    {".fish", kRunnableRefused},        {".command", kRunnableRefused},      {".py", kRunnableRefused},
    {".pyw", kRunnableRefused},         {".pl", kRunnableRefused},           {".rb", kRunnableRefused},
    {".bat", kRunnableRefused},         {".cmd", kRunnableRefused},          {".vbs", kRunnableRefused},
    {".exe", kInstallerRefused},        {".msi", kInstallerRefused},         {".scr", kInstallerRefused},
    {".jar", kInstallerRefused},        {".jnlp", kInstallerRefused},        {".deb", kInstallerRefused},
    {".rpm", kInstallerRefused},        {".appimage", kInstallerRefused},    {".flatpak", kInstallerRefused},
    {".flatpakref", kInstallerRefused}, {".flatpakrepo", kInstallerRefused}, {".snap", kInstallerRefused},
    {".run", kInstallerRefused},
};

// What the desktop runs or installs whatever the file is called, by its first bytes.
struct RunnableStart {
  std::string_view magic;
  std::string_view refusal;
};
constexpr RunnableStart kRunnableStarts[] = {
    {"#!", kRunnableRefused},
    {"[Desktop Entry]", kRunnableRefused},
    {"\177ELF", kExecutableRefused},
    {"MZ", kExecutableRefused},                // Windows and DOS programs
    {"\xfe\xed\xfa\xce", kExecutableRefused},  // Mach-O, 32 and 64 bits, either byte order, and universal
    {"\xce\xfa\xed\xfe", kExecutableRefused},
    {"\xfe\xed\xfa\xcf", kExecutableRefused},
    {"\xcf\xfa\xed\xfe", kExecutableRefused},
    {"\xca\xfe\xba\xbe", kExecutableRefused},
    {"!<arch>\ndebian-binary", kInstallerRefused},
    {"\xed\xab\xee\xdb", kInstallerRefused},  // RPM
};

// What the system opener would run or install instead of showing it: an executable file, a program, a
// package, a desktop launcher or a script, by its mode, its name or its first bytes. Nor anything but a
// file or a folder: the opener would wait on a pipe, a socket or a device without end. Answers the refusal,
// or none.
std::optional<std::string_view> open_refusal(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return std::nullopt;
  if (!S_ISREG(st.st_mode)) return kSpecialFileRefused;
  if ((st.st_mode & 0111) != 0) return kExecutableRefused;
  std::string name = p.filename().string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [suffix, refusal] : kRunnableNames)
    if (name.ends_with(suffix)) return refusal;
  char head[32];
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  const std::string_view start(head, got > 0 ? static_cast<std::size_t>(got) : 0);
  for (const auto& [magic, refusal] : kRunnableStarts)
    if (start.starts_with(magic)) return refusal;
  return std::nullopt;
}

// Runs `work` without the registry lock under a claim on the agent's directory, so that no start (nor
// other work) in the directory meets it half-way; refused while another running agent uses the directory.
NullAnswer in_claimed_directory(DaemonManager& manager, const std::string& agent_id,
                                const std::function<NullAnswer()>& work) {
  std::unique_lock lock(manager.mutex);
  ClaimedDirectory claim(manager, lock, agent_id, /*starting=*/false);
  if (auto other = directory_shared_with(manager, agent_id)) {
    claim.release();
    return fail(directory_in_use(agent_id, *other));
  }
  lock.unlock();
  NullAnswer result = work();
  lock.lock();
  claim.release();
  return result;
}

}  // namespace

DaemonAnswer start_agent_daemon(const AppHandle& app, const std::string& agent_id) {
  if (auto checked = check_agent_id(agent_id); !checked) return fail(checked.error());
  return start_agent(app, agent_id);
}

NullAnswer stop_agent_daemon(const AppHandle& app, const std::string& agent_id) {
  if (auto checked = check_agent_id(agent_id); !checked) return fail(checked.error());
  stop_agent(app.daemons, agent_id);
  return {};
}

void get_agent_daemon(const AppHandle& app, const std::string& agent_id,
                      std::function<void(DaemonAnswer)> done, std::chrono::milliseconds health_wait) {
  if (auto checked = check_agent_id(agent_id); !checked) return done(fail(checked.error()));
  LocalDaemonInfo info;
  std::uint16_t port = 0;
  bool has_child = false;
  std::shared_ptr<const DaemonExit> exit;
  {
    DaemonManager& manager = app.daemons;
    std::unique_lock lock(manager.mutex);
    // A start of this agent under way is about to register it.
    manager.claim_released.wait(lock, [&] { return !start_under_way(manager, agent_id); });
    auto it = manager.daemons.find(agent_id);
    if (it == manager.daemons.end()) return done(fail(kNotRunning));
    info = {it->second.url, it->second.token, false};
    port = it->second.port;
    has_child = it->second.child.has_value();
    exit = it->second.exit;
  }
  if (!has_child) return done(info);
  // A daemon that has ended answers why at once, and one that ends during the wait ends the wait; one the
  // app stopped meanwhile is simply not running.
  DaemonManager& manager = app.daemons;
  auto ended = [&manager, agent_id, exit] {
    std::lock_guard lock(manager.mutex);
    auto it = manager.daemons.find(agent_id);
    if (it == manager.daemons.end() || it->second.exit != exit) return fail(kNotRunning);
    return fail(exit->stopped_text());
  };
  if (exit && exit->has_ended()) return done(ended());
  app.blocking.spawn([info, port, health_wait, exit, ended, done = std::move(done)]() mutable {
    DaemonState state = DaemonState::TimedOut;
    try {
      state = wait_for_daemon(port, health_wait, kHealthProbePause, exit.get());
    } catch (const std::exception& e) {
      return done(fail(e.what()));
    }
    if (state == DaemonState::Ended) return done(ended());
    if (state == DaemonState::TimedOut) return done(fail(kNotHealthy));
    info.running = true;
    done(info);
  });
}

DaemonAnswer set_browser_headless(const AppHandle& app, const std::string& agent_id, bool headless) {
  auto dir = create_agent_dirs(app, agent_id);
  if (!dir) return fail(dir.error());
  // Under a claim, like a start: a start repairing the file at the same moment would otherwise read it
  // half-written, or interleave two writes.
  auto recorded =
      in_claimed_directory(app.daemons, agent_id, [&] { return set_browser_headless_pref(*dir, headless); });
  if (!recorded) return fail(recorded.error());
  stop_agent(app.daemons, agent_id);
  return start_agent(app, agent_id);
}

NullAnswer remove_agent_data(const AppHandle& app, const std::string& agent_id) {
  if (auto checked = check_agent_id(agent_id); !checked) return fail(checked.error());
  // Under a claim: a start in the directory waits for the deletion instead of meeting it half-way.
  return in_claimed_directory(app.daemons, agent_id, [&]() -> NullAnswer {
    stop_agent(app.daemons, agent_id);
    if (!app.data_dir) return fail(app.data_dir.error());
    const fs::path dir = agent_dir_path(*app.data_dir, agent_id);
    std::error_code ec;
    if (!fs::exists(dir, ec)) return {};
    // remove_all unlinks a symbolic link itself and never descends into its target.
    fs::remove_all(dir, ec);
    if (ec) return fail(std::string(kRemoveFailed) + ec.message());
    return {};
  });
}

NullAnswer open_agent_file(const AppHandle& app, const std::string& agent_id, const std::string& rel_path) {
  auto dir = create_agent_dirs(app, agent_id);
  if (!dir) return fail(dir.error());
  const std::string_view rel = strip_leading(rel_path);
  if (rel.empty() || has_parent_piece(rel)) return fail(kInvalidPath);
  std::error_code ec;
  const fs::path root = fs::canonical(*dir, ec);
  if (ec) return fail(ec.message());
  const fs::path target = fs::canonical(*dir / rel, ec);
  if (ec) return fail(std::string(kFileNotFound) + ec.message());
  if (!path_inside(target, root)) return fail(kOutsideAgentDir);
  if (auto refused = open_refusal(target)) return fail(*refused);
  if (auto opened = app.opener(path_text(target)); !opened) return fail(opened.error());
  return {};
}

NullAnswer open_external(const AppHandle& app, const std::string& url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return fail(kOnlyHttp);
  if (auto refused = overlong_target(url)) return fail(*refused);
  if (auto opened = app.opener(url); !opened) return fail(opened.error());
  return {};
}

}  // namespace zd
