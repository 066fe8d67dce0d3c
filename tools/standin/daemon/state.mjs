// The stand-in daemon's in-memory world: its tools, shell policy, MCP servers, roles and workspace
// skills. Seeded from the agent's configuration; nothing is written back to disk.
import { fail } from "../shared/http.mjs";
import { seedTools } from "./tools.mjs";

const SHELL_POLICIES = ["deny", "allow", "require_approval"];
const INSTALL_TYPES = ["skill", "mcp", "role"];
const PACKAGE_FORMATS = ["bundle", "single"];

function seedMcps(mcpServers) {
  const mcps = [];
  for (const entry of mcpServers) {
    if (entry === null || typeof entry !== "object" || typeof entry.name !== "string") continue;
    if (mcps.some((m) => m.name === entry.name)) continue;
    const enabled = entry.enabled !== false;
    mcps.push({ name: entry.name, enabled, connected: enabled });
  }
  return mcps;
}

export function createState({
  shellExecPolicy = "require_approval",
  filesystemAccessPolicy = "require_approval",
  mcpServers = [],
} = {}) {
  const state = {
    shellExecPolicy: SHELL_POLICIES.includes(shellExecPolicy) ? shellExecPolicy : "require_approval",
    filesystemAccessPolicy,
    tools: seedTools(),
    mcps: seedMcps(mcpServers),
    roles: [{ name: "researcher", active: false }],
    skills: ["git-helper"],
    // Every install request as received, so tests can check what the daemon was given.
    installs: [],
  };
  return state;
}

export function daemonSettings(state) {
  return { shell_exec_policy: state.shellExecPolicy, filesystem_access_policy: state.filesystemAccessPolicy };
}

export function setShellPolicy(state, body) {
  const policy = body.shell_exec_policy;
  if (!SHELL_POLICIES.includes(policy)) fail(422, `shell_exec_policy must be one of: ${SHELL_POLICIES.join(", ")}`);
  state.shellExecPolicy = policy;
}

export function setMcpEnabled(state, name, enabled) {
  const mcp = state.mcps.find((m) => m.name === name);
  if (!mcp) fail(404, `No MCP server named ${name}`);
  mcp.enabled = enabled;
  // The stand-in starts nothing: an enabled server counts as connected at once.
  mcp.connected = enabled;
  return mcp;
}

/** One role is loaded at a time: loading one unloads the others. */
export function loadRole(state, name) {
  const role = state.roles.find((r) => r.name === name);
  if (!role) fail(404, `No role named ${name}`);
  for (const r of state.roles) r.active = r === role;
  return role;
}

export function unloadRoles(state) {
  for (const r of state.roles) r.active = false;
}

export function addSkill(state, name) {
  if (!state.skills.includes(name)) state.skills.push(name);
}

const isText = (v) => typeof v === "string";

/** Checks an install request and adds the item to the workspace; `gatewayJwt` is the X-Gateway-Jwt header. */
export function install(state, body, gatewayJwt) {
  const { type, name, package_format: format } = body;
  if (!INSTALL_TYPES.includes(type)) fail(422, `type must be one of: ${INSTALL_TYPES.join(", ")}`);
  if (!isText(name) || name.trim() === "") fail(422, "name is required");
  if (!PACKAGE_FORMATS.includes(format)) fail(422, `package_format must be one of: ${PACKAGE_FORMATS.join(", ")}`);
  const hasUrl = isText(body.download_url) && body.download_url !== "";
  const hasContent = isText(body.content);
  if (hasUrl === hasContent) fail(422, "Give exactly one of download_url and content");
  if (format === "bundle" && !hasUrl) fail(422, "A bundle needs download_url");
  if (format === "single" && !hasContent) fail(422, "A single-file package needs content");
  if (hasUrl && !/^https?:\/\//.test(body.download_url)) fail(422, "download_url must be an http or https address");
  if (installed(state, type, name)) fail(409, `${type} ${name} is already installed`);

  state.installs.push({ ...body, gateway_jwt: gatewayJwt ?? null });
  if (type === "skill") addSkill(state, name);
  if (type === "mcp") state.mcps.push({ name, enabled: true, connected: true });
  if (type === "role") state.roles.push({ name, active: false });
  return { installed: true, type, name, published: type === "skill" && Boolean(gatewayJwt) };
}

function installed(state, type, name) {
  if (type === "skill") return state.skills.includes(name);
  if (type === "mcp") return state.mcps.some((m) => m.name === name);
  return state.roles.some((r) => r.name === name);
}
