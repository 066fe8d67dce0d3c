/*
 * Creates, reads, repairs and rewrites an agent's agent.config.json. ensure_config is the path a
 * start takes: a missing file gets a default document with a new token, and a file without a
 * usable token is backed up and replaced. Otherwise its mode is narrowed and the document is
 * repaired, then written back only if a repair changed it. Reads go through read_config_text,
 * which refuses special and oversized files, and parse_config, which caps nesting; writes go
 * through write_config and so write_agent_file. ensure_mcp_servers keeps the playwright entry in
 * step with daemon.browser_headless.
 */
#include "config_file.h"

#include <chrono>
#include <ctime>
#include <system_error>

#include "agent_files.h"
#include "app_config.h"
#include "daemon_log.h"
#include "persona.h"
#include "text.h"

namespace zd {

namespace {

using nlohmann::json;

namespace fs = std::filesystem;

constexpr std::string_view kRequireApproval = "require_approval";
constexpr std::string_view kFileName = "agent.config.json";

// The file's own structure is a few levels deep; a deeper one is refused before it can exhaust a stack.
constexpr int kMaxNesting = 512;
// Thrown from the parser callback to abort parsing; parse_config catches it and answers an error
// text.
struct TooDeep {};

// The member `key` of an object, or null when `value` is not an object or lacks it.
const json* member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// True only for a present string equal to `wanted`; null, a number or another string all count as
// a mismatch, which is what makes repair rewrite them.
bool is_text(const json* value, std::string_view wanted) {
  return value && value->is_string() && value->get_ref<const std::string&>() == wanted;
}

// Used both for a new document's gateway provider and by repair's comparison, so the two agree.
std::string gateway_v1_url() {
  return std::string(builtin_gateway_url()) + "/v1";
}

json default_document(const std::string& token, const std::string& workspace) {
  return json{
      {"daemon",
       {{"auth_token", token},
        {"browser_headless", false},
        {"filesystem_access_policy", kRequireApproval},
        {"gateway_url", builtin_gateway_url()},
        {"host", "127.0.0.1"},
        {"max_turns", 100},
        {"mcp_servers", json::array({playwright_mcp_server(false)})},
        {"memory_db_path", "data/zideve_memory.db"},
        {"port", DEFAULT_DAEMON_PORT},
        {"proxy_mode", true},
        {"request_timeout_seconds", 120},
        {"shell_exec_policy", kRequireApproval},
        {"soul_path", "config/SOUL.md"},
        {"workspace_path", workspace}}},
      {"default_profile", "default"},
      {"profiles", json::array({{{"model", "gpt-4.1-mini"},
                                 {"name", "default"},
                                 {"provider", "gateway"},
                                 {"temperature", 0.2}}})},
      {"providers",
       json::array({{{"api_key_env", "ZUDODURE_TOKEN"},
                     {"base_url", gateway_v1_url()},
                     {"models", json::array({{{"name", "gpt-4.1-mini"}, {"supports_streaming", true}}})},
                     {"name", "gateway"}}})},
  };
}

// Falls back to DEFAULT_DAEMON_PORT when daemon.port is missing, not an integer or out of range:
// 70000, -1 or 8080.5 give the default, 8080 is kept.
std::uint16_t configured_port(const json& doc) {
  const json* port = member(doc, "daemon") ? member(*member(doc, "daemon"), "port") : nullptr;
  if (port && port->is_number_integer()) {
    // A non-negative integer may be stored unsigned and a negative one signed; each is
    // range-checked in its own type so no cast wraps.
    if (port->is_number_unsigned()) {
      auto v = port->get<std::uint64_t>();
      if (v <= 65535) return static_cast<std::uint16_t>(v);
    } else {
      auto v = port->get<std::int64_t>();
      if (v >= 0 && v <= 65535) return static_cast<std::uint16_t>(v);
    }
  }
  return DEFAULT_DAEMON_PORT;
}

// "agent.config.json.<date>-<time>.bak", or with "-2", "-3"... when taken.
fs::path backup_path(const fs::path& file) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  fs::path candidate = file.string() + "." + stamp + ".bak";
  std::error_code ec;
  // symlink_status counts a dangling link as taken; a failed status reads as absent and ends the
  // search.
  for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
    candidate = file.string() + "." + stamp + "-" + std::to_string(n) + ".bak";
  return candidate;
}

// A new file with a new token; `replaced`, when given, is the text of the file it replaces, which is kept
// beside it first so that nothing of it is lost.
std::expected<PortAndToken, std::string> write_new_config(const fs::path& agent_dir,
                                                          const std::string& workspace,
                                                          const std::string* replaced) {
  // Nothing is written until the persona exists, so a persona failure leaves the old config
  // untouched.
  std::string token = new_uuid_v4();
  if (auto written = write_persona_if_missing(agent_dir); !written) return std::unexpected(written.error());
  const fs::path file = config_path(agent_dir);
  fs::path backup;
  // The old text is saved, with the config's own mode, before the config is overwritten; a failed
  // backup ends here with the old file still in place.
  if (replaced) {
    backup = backup_path(file);
    if (auto kept = write_agent_file(agent_dir, backup, *replaced, kConfigFileMode); !kept)
      return std::unexpected(kept.error());
  }
  if (auto written = write_config(agent_dir, default_document(token, workspace)); !written)
    return std::unexpected(written.error());
  // Logged only after the replacement succeeded, naming the backup so the old settings can be
  // recovered.
  if (replaced)
    write_log_line(
        "[" + daemon_log_tag(agent_dir.filename().string()) + "] " + std::string(kFileName) +
        " had no usable daemon.auth_token: replaced it with defaults and a new token; the old file is "
        "kept as " +
        path_text(backup) + "\n");
  // A new file always answers the default port, whatever the replaced text held.
  return PortAndToken{DEFAULT_DAEMON_PORT, token};
}

// The token file is the user's alone; an older file may have been written readable by others.
void restrict_mode(const fs::path& file) {
  std::error_code ec;
  // The entry itself is examined, so a symbolic link is left alone; a regular file with any group
  // or other bit goes to 0600, e.g. 0640 becomes 0600 while 0400 stays.
  const auto status = fs::symlink_status(file, ec);
  if (ec || !fs::is_regular_file(status)) return;
  if ((status.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
    fs::permissions(file, kConfigFileMode, ec);
}

std::expected<std::string, std::string> read_config_text(const fs::path& file) {
  // A device or a pipe would be read without end.
  std::error_code ec;
  const auto status = fs::status(file, ec);
  // A missing file or a failed status falls through to read_text_file, which answers for itself.
  if (!ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))
    return std::unexpected(std::string(kFileName) + " is not a regular file");
  // A failed file_size answers a huge value, so `!ec` is tested after it: the read then goes ahead
  // instead of reporting a false size.
  if (!ec && fs::is_regular_file(status) && fs::file_size(file, ec) > kMaxConfigBytes && !ec)
    return std::unexpected(std::string(kFileName) + " is larger than " +
                           std::to_string(kMaxConfigBytes / (1024 * 1024)) + " MiB");
  return read_text_file(file);
}

// The repairs made at every start, in order; true when any of them changed the document.
bool repair(json& doc, const std::string& workspace) {
  bool changed = ensure_mcp_servers(doc);
  // operator[] creates `daemon` when missing, so the lookups below find an object to read.
  json& daemon = doc["daemon"];
  // Only a non-string policy is replaced; any string already there is kept.
  if (!daemon["filesystem_access_policy"].is_string()) {
    daemon["filesystem_access_policy"] = kRequireApproval;
    changed = true;
  }
  // workspace_path and gateway_url are forced to the current values at every start, so a hand edit
  // of either is undone.
  if (!is_text(member(daemon, "workspace_path"), workspace)) {
    daemon["workspace_path"] = workspace;
    changed = true;
  }
  if (!is_text(member(daemon, "gateway_url"), builtin_gateway_url())) {
    daemon["gateway_url"] = builtin_gateway_url();
    changed = true;
  }
  // Only providers named gateway are touched; a missing or non-array providers list is left as it
  // is.
  if (auto providers = doc.find("providers"); providers != doc.end() && providers->is_array()) {
    const std::string wanted = gateway_v1_url();
    for (json& provider : *providers) {
      if (!is_text(member(provider, "name"), "gateway")) continue;
      if (is_text(member(provider, "base_url"), wanted)) continue;
      provider["base_url"] = wanted;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

std::string_view builtin_gateway_url() {
  return config::kGatewayUrl;
}

std::filesystem::path config_path(const std::filesystem::path& agent_dir) {
  return agent_dir / "config" / "agent.config.json";
}

// ensure_mcp_servers compares the whole object, so any difference from this shape, even an extra
// key, counts as out of date.
json playwright_mcp_server(bool headless) {
  json args = json::array({"-y", "@playwright/mcp@latest"});
  if (headless) args.push_back("--headless");
  return json{{"args", args},         {"command", "npx"},     {"enabled", true},
              {"name", "playwright"}, {"toolset", "browser"}, {"transport", "stdio"}};
}

bool ensure_mcp_servers(json& doc) {
  const json* daemon = member(doc, "daemon");
  // Nowhere to store the list: callers make sure both levels are objects (or null) first.
  if ((!doc.is_object() && !doc.is_null()) || (daemon && !daemon->is_object() && !daemon->is_null()))
    return false;
  // Only a JSON boolean true means headless; the string "true" or the number 1 count as false.
  const json* headless_value = daemon ? member(*daemon, "browser_headless") : nullptr;
  const bool headless = headless_value && headless_value->is_boolean() && headless_value->get<bool>();
  json wanted = playwright_mcp_server(headless);

  const json* current = daemon ? member(*daemon, "mcp_servers") : nullptr;
  // Works on a copy so an unchanged list is never assigned back; a non-array mcp_servers is
  // replaced by a new list.
  json servers = current && current->is_array() ? *current : json::array();
  bool found = false;
  for (json& server : servers) {
    if (!is_text(member(server, "name"), "playwright")) continue;
    // The first playwright entry decides: equal means nothing to do, otherwise it is overwritten;
    // later entries with that name are left alone.
    if (server == wanted) return false;
    server = wanted;
    found = true;
    break;
  }
  if (!found) servers.push_back(wanted);
  // True tells the caller the document changed and must be written.
  doc["daemon"]["mcp_servers"] = std::move(servers);
  return true;
}

std::expected<json, std::string> parse_config(std::string_view text) {
  // An object or array opening at a depth of kMaxNesting or more aborts the parse before a deeper
  // recursion.
  const json::parser_callback_t bounded = [](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxNesting)
      throw TooDeep{};
    // Returning true keeps every value, so the callback only bounds depth.
    return true;
  };
  try {
    return json::parse(text, bounded);
  } catch (const json::parse_error& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const TooDeep&) {
    return std::unexpected(std::string(kFileName) + " is nested more than " + std::to_string(kMaxNesting) +
                           " levels deep");
  }
}

std::expected<json, std::string> read_config(const fs::path& file) {
  auto text = read_config_text(file);
  if (!text) return std::unexpected(text.error());
  return parse_config(*text);
}

std::expected<void, std::string> write_config(const fs::path& agent_dir, const json& doc) {
  return write_agent_file(agent_dir, config_path(agent_dir), doc.dump(2), kConfigFileMode);
}

// A read or parse failure answers its error without writing anything.
std::expected<void, std::string> set_configured_port(const fs::path& agent_dir, std::uint16_t port) {
  auto doc = read_config(config_path(agent_dir));
  if (!doc) return std::unexpected(doc.error());
  (*doc)["daemon"]["port"] = port;
  return write_config(agent_dir, *doc);
}

std::expected<PortAndToken, std::string> ensure_config(const std::filesystem::path& agent_dir,
                                                       const std::filesystem::path& shared_workspace) {
  const std::filesystem::path file = config_path(agent_dir);
  const std::string workspace = path_text(shared_workspace);

  // Any failure to read its metadata counts as absence.
  std::error_code ec;
  // A status that cannot be read counts as a missing file, which is then written fresh with a new
  // token.
  if (!std::filesystem::exists(std::filesystem::status(file, ec)) || ec)
    return write_new_config(agent_dir, workspace, nullptr);

  auto text = read_config_text(file);
  if (!text) return std::unexpected(text.error());
  auto doc = parse_config(*text);
  if (!doc) return std::unexpected(doc.error());

  // The port is read before the token check but answered only when the token is usable.
  const std::uint16_t port = configured_port(*doc);
  const json* daemon = member(*doc, "daemon");
  const json* token = daemon ? member(*daemon, "auth_token") : nullptr;
  // A missing, non-string or empty token means the daemon cannot authenticate; the whole file text
  // is kept as the backup.
  if (!token || !token->is_string() || token->get_ref<const std::string&>().empty())
    return write_new_config(agent_dir, workspace, &*text);
  std::string token_text = token->get<std::string>();

  restrict_mode(file);
  // Written back only when a repair changed something, so an untouched file keeps its bytes.
  if (repair(*doc, workspace)) {
    if (auto written = write_config(agent_dir, *doc); !written) return std::unexpected(written.error());
  }
  upgrade_persona(agent_dir);
  return PortAndToken{port, token_text};
}

std::expected<void, std::string> set_browser_headless_pref(const std::filesystem::path& agent_dir,
                                                           bool headless) {
  const std::filesystem::path file = config_path(agent_dir);
  auto doc = read_config(file);
  if (!doc) return std::unexpected(doc.error());
  // A file holding JSON null becomes an empty object; any other non-object is refused rather than
  // overwritten.
  if (doc->is_null()) *doc = json::object();
  if (!doc->is_object()) return std::unexpected(std::string("agent.config.json does not hold a JSON object"));
  json& daemon = (*doc)["daemon"];
  if (daemon.is_null()) daemon = json::object();
  if (!daemon.is_object())
    return std::unexpected(std::string("agent.config.json: member \"daemon\" is not a JSON object"));
  daemon["browser_headless"] = headless;
  // Brings the playwright arguments in line with the new flag; its result is not needed because
  // the file is written anyway.
  ensure_mcp_servers(*doc);
  return write_config(agent_dir, *doc);
}

}  // namespace zd
