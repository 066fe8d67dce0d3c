import { field, finite, flag, optionalText, readList, text, texts, type RawRecord } from "../api/readRecord";
import { chooseGatewayToken } from "../settings/sessionToken";
import type {
  DaemonMcpState,
  DaemonRoleState,
  DaemonToolInfo,
  DaemonToolList,
  MarketDaemonState,
  ShellExecPolicy,
  WorkspaceInstallRequest,
} from "./records";
import { pathSegment } from "../api/pathSegment";

// Requests to a local agent daemon's HTTP API, on the same loopback origin as its WebSocket. Read
// requests of the Tools and Market pages go without a token; everything else carries the bearer token.
// Each takes the signal that bounds it (requestBound.ts) and hands it to fetch.

/** A daemon's WebSocket URL and access token. */
export interface DaemonAddress {
  url: string;
  token: string;
}

const INSTALL_FAILED_PREFIX = "Install failed: HTTP ";

/**
 * The daemon's HTTP origin from its WebSocket URL: three anchored replacements, each applied once, in
 * this order. Nothing else changes; endpoint paths are appended directly.
 */
export function daemonHttpBase(url: string): string {
  return url
    .replace(/^ws:\/\//, "http://")
    .replace(/^wss:\/\//, "https://")
    .replace(/\/ws$/, "");
}

const bearer = (address: DaemonAddress) => ({ Authorization: `Bearer ${address.token}` });
const json = { "Content-Type": "application/json" };
const endpoint = (address: DaemonAddress, path: string) => daemonHttpBase(address.url) + path;

function failureStatus(res: Response): Error {
  return new Error(`HTTP ${res.status}`);
}

/**
 * The daemon's tools. The Tools page asks without a token, the chat's "/tools" command with it. A failure
 * status becomes "HTTP <status>"; a failed connection passes the platform's error through.
 */
export async function getDaemonTools(
  address: DaemonAddress,
  withToken: boolean,
  signal?: AbortSignal,
): Promise<DaemonToolList> {
  const res = await fetch(endpoint(address, "/tools"), withToken ? { headers: bearer(address), signal } : { signal });
  if (!res.ok) throw failureStatus(res);
  return readToolList(await res.json());
}

const UNREADABLE_TOOL_LIST = "The daemon's answer holds no tool list";

/** A tool; without a name it could not be told apart. */
function readTool(r: RawRecord): DaemonToolInfo | null {
  const name = text(r.name);
  if (name === "") return null;
  return {
    name,
    description: text(r.description),
    toolset: text(r.toolset),
    available: flag(r.available),
    requires_env: texts(r.requires_env),
  };
}

/** The daemon's answer as a tool list; a missing `count` becomes the list's length. */
function readToolList(body: unknown): DaemonToolList {
  const tools = field(body, "tools");
  if (!Array.isArray(tools)) throw new Error(UNREADABLE_TOOL_LIST);
  const read = readList(tools, "daemon tools", readTool);
  return { tools: read, count: finite(field(body, "count")) ?? read.length };
}

/**
 * The shell-execution policy as the daemon holds it (possibly a value the page does not know), or null
 * when it cannot be read: a failure status, no connection, an answer that is not JSON, or no policy in it.
 */
export async function getShellExecPolicy(address: DaemonAddress, signal?: AbortSignal): Promise<string | null> {
  try {
    const res = await fetch(endpoint(address, "/config/daemon"), { headers: bearer(address), signal });
    if (!res.ok) return null;
    return optionalText(field(await res.json(), "shell_exec_policy"));
  } catch {
    return null;
  }
}

/** Changes the policy; resolves only when the daemon answered with a success status. */
export async function setShellExecPolicy(
  address: DaemonAddress,
  policy: ShellExecPolicy,
  signal?: AbortSignal,
): Promise<void> {
  const res = await fetch(endpoint(address, "/config/daemon"), {
    method: "PATCH",
    headers: { ...json, ...bearer(address) },
    body: JSON.stringify({ shell_exec_policy: policy }),
    signal,
  });
  if (!res.ok) throw failureStatus(res);
}

/** A success answer's JSON; any other status counts as an empty answer. Non-JSON success throws. */
async function answerOrEmpty(address: DaemonAddress, path: string, signal?: AbortSignal): Promise<unknown> {
  const res = await fetch(endpoint(address, path), { signal });
  return res.ok ? await res.json() : {};
}

function readMcp(r: RawRecord): DaemonMcpState | null {
  const name = text(r.name);
  return name === "" ? null : { name, enabled: flag(r.enabled), connected: flag(r.connected) };
}

function readRole(r: RawRecord): DaemonRoleState | null {
  const name = text(r.name);
  return name === "" ? null : { name, active: flag(r.active) };
}

/**
 * The Market's view of the daemon: MCP servers, roles and workspace skills, asked together; a missing
 * list, or an entry that cannot be read, counts as none. Null when any request fails to complete or a
 * success answer is not JSON: the whole refresh is then dropped.
 */
export async function refreshMarketDaemonState(
  address: DaemonAddress,
  signal?: AbortSignal,
): Promise<MarketDaemonState | null> {
  try {
    const [mcps, roles, skills] = await Promise.all([
      answerOrEmpty(address, "/mcps", signal),
      answerOrEmpty(address, "/roles", signal),
      answerOrEmpty(address, "/workspace/skills", signal),
    ]);
    return {
      mcps: readList(field(mcps, "mcps"), "daemon MCP servers", readMcp),
      roles: readList(field(roles, "roles"), "daemon roles", readRole),
      skills: new Set(texts(field(skills, "skills"))),
    };
  } catch {
    return null;
  }
}

/**
 * Installs a Market item into the daemon's workspace. The gateway session token goes along, when there is
 * one, so the daemon can publish the item to the user's library. A refusal carries the answer's `detail`,
 * else "Install failed: HTTP <status>".
 */
export async function installIntoWorkspace(
  address: DaemonAddress,
  request: WorkspaceInstallRequest,
  signal?: AbortSignal,
): Promise<void> {
  const gatewayJwt = chooseGatewayToken();
  const body =
    request.package_format === "bundle"
      ? {
          type: request.type,
          name: request.name,
          package_format: request.package_format,
          download_url: request.download_url,
        }
      : { type: request.type, name: request.name, package_format: request.package_format, content: request.content };
  const res = await fetch(endpoint(address, "/workspace/install"), {
    method: "POST",
    headers: { ...bearer(address), ...json, ...(gatewayJwt ? { "X-Gateway-Jwt": gatewayJwt } : {}) },
    body: JSON.stringify(body),
    signal,
  });
  if (res.ok) return;
  let detail: string | null;
  try {
    detail = optionalText(field(await res.json(), "detail"));
  } catch {
    detail = null;
  }
  throw new Error(detail ?? `${INSTALL_FAILED_PREFIX}${res.status}`);
}

/** A change whose answer is not looked at: the refresh that follows shows the daemon's real state. */
async function post(address: DaemonAddress, path: string, signal?: AbortSignal): Promise<void> {
  await fetch(endpoint(address, path), { method: "POST", headers: { ...bearer(address), ...json }, signal });
}

export async function setMcpEnabled(
  address: DaemonAddress,
  name: string,
  enabled: boolean,
  signal?: AbortSignal,
): Promise<void> {
  return post(address, `/mcps/${pathSegment(name)}/${enabled ? "enable" : "disable"}`, signal);
}

export async function loadRole(address: DaemonAddress, name: string, signal?: AbortSignal): Promise<void> {
  return post(address, `/roles/${pathSegment(name)}/load`, signal);
}

/** Unloads whichever role is active; the daemon has one at a time. */
export function unloadRole(address: DaemonAddress, signal?: AbortSignal): Promise<void> {
  return post(address, "/roles/unload", signal);
}
