#include "config_file.h"

#include <system_error>

#include "app_config.h"
#include "persona.h"
#include "text.h"
#include "whole_file.h"

namespace zd {

namespace {

using nlohmann::json;

constexpr std::string_view kRequireApproval = "require_approval";

// The member `key` of an object, or null when `value` is not an object or lacks it.
const json* member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

bool is_text(const json* value, std::string_view wanted) {
  return value && value->is_string() && value->get_ref<const std::string&>() == wanted;
}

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

std::uint16_t configured_port(const json& doc) {
  const json* port = member(doc, "daemon") ? member(*member(doc, "daemon"), "port") : nullptr;
  if (port && port->is_number_integer()) {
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

std::expected<PortAndToken, std::string> write_new_config(const std::filesystem::path& agent_dir,
                                                          const std::string& workspace) {
  std::string token = new_uuid_v4();
  if (auto written = write_persona_if_missing(agent_dir); !written) return std::unexpected(written.error());
  if (auto written = write_config(config_path(agent_dir), default_document(token, workspace)); !written)
    return std::unexpected(written.error());
  return PortAndToken{DEFAULT_DAEMON_PORT, token};
}

// The repairs made at every start, in order; true when any of them changed the document.
bool repair(json& doc, const std::string& workspace) {
  bool changed = ensure_mcp_servers(doc);
  json& daemon = doc["daemon"];
  if (!daemon["filesystem_access_policy"].is_string()) {
    daemon["filesystem_access_policy"] = kRequireApproval;
    changed = true;
  }
  if (!is_text(member(daemon, "workspace_path"), workspace)) {
    daemon["workspace_path"] = workspace;
    changed = true;
  }
  if (!is_text(member(daemon, "gateway_url"), builtin_gateway_url())) {
    daemon["gateway_url"] = builtin_gateway_url();
    changed = true;
  }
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
  const json* headless_value = daemon ? member(*daemon, "browser_headless") : nullptr;
  const bool headless = headless_value && headless_value->is_boolean() && headless_value->get<bool>();
  json wanted = playwright_mcp_server(headless);

  const json* current = daemon ? member(*daemon, "mcp_servers") : nullptr;
  json servers = current && current->is_array() ? *current : json::array();
  bool found = false;
  for (json& server : servers) {
    if (!is_text(member(server, "name"), "playwright")) continue;
    if (server == wanted) return false;
    server = wanted;
    found = true;
    break;
  }
  if (!found) servers.push_back(wanted);
  doc["daemon"]["mcp_servers"] = std::move(servers);
  return true;
}

std::expected<json, std::string> read_config(const std::filesystem::path& file) {
  auto text = read_text_file(file);
  if (!text) return std::unexpected(text.error());
  try {
    return json::parse(*text);
  } catch (const json::parse_error& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<void, std::string> write_config(const std::filesystem::path& file, const json& doc) {
  return write_whole_file(file, doc.dump(2));
}

std::expected<PortAndToken, std::string> ensure_config(const std::filesystem::path& agent_dir,
                                                       const std::filesystem::path& shared_workspace) {
  const std::filesystem::path file = config_path(agent_dir);
  const std::string workspace = path_text(shared_workspace);

  // Any failure to read its metadata counts as absence.
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::status(file, ec)) || ec)
    return write_new_config(agent_dir, workspace);

  auto doc = read_config(file);
  if (!doc) return std::unexpected(doc.error());

  const std::uint16_t port = configured_port(*doc);
  const json* daemon = member(*doc, "daemon");
  const json* token = daemon ? member(*daemon, "auth_token") : nullptr;
  if (!token || !token->is_string() || token->get_ref<const std::string&>().empty())
    return write_new_config(agent_dir, workspace);
  std::string token_text = token->get<std::string>();

  if (repair(*doc, workspace)) {
    if (auto written = write_config(file, *doc); !written) return std::unexpected(written.error());
  }
  upgrade_persona(agent_dir);
  return PortAndToken{port, token_text};
}

std::expected<void, std::string> set_browser_headless_pref(const std::filesystem::path& agent_dir,
                                                           bool headless) {
  const std::filesystem::path file = config_path(agent_dir);
  auto doc = read_config(file);
  if (!doc) return std::unexpected(doc.error());
  if (doc->is_null()) *doc = json::object();
  if (!doc->is_object()) return std::unexpected(std::string("agent.config.json does not hold a JSON object"));
  json& daemon = (*doc)["daemon"];
  if (daemon.is_null()) daemon = json::object();
  if (!daemon.is_object())
    return std::unexpected(std::string("agent.config.json: member \"daemon\" is not a JSON object"));
  daemon["browser_headless"] = headless;
  ensure_mcp_servers(*doc);
  return write_config(file, *doc);
}

}  // namespace zd
