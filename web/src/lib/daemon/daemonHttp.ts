import { readDaemonConfig } from "../settings/daemonConfig";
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

// Requests to a local agent daemon's HTTP API, on the same loopback origin as its WebSocket. Read
// requests of the Tools and Market pages go without a token; everything else carries the bearer token.

/** A daemon's WebSocket URL and access token. */
export interface DaemonAddress {
  url: string;
  token: string;
}

export const INSTALL_FAILED_PREFIX = "Install failed: HTTP ";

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

/** The main local agent's daemon, as the settings record holds it now (read afresh by every caller). */
export function storedDaemonAddress(): DaemonAddress {
  const { url, token } = readDaemonConfig();
  return { url, token };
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
export async function getDaemonTools(address: DaemonAddress, withToken: boolean): Promise<DaemonToolList> {
  const res = await fetch(endpoint(address, "/tools"), withToken ? { headers: bearer(address) } : undefined);
  if (!res.ok) throw failureStatus(res);
  return readToolList(await res.json());
}

export const UNREADABLE_TOOL_LIST = "The daemon's answer holds no tool list";

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/**
 * The daemon's answer as a tool list that the views can rely on: entries that are not objects or have no
 * name are left out, missing fields get empty values, and a missing `count` becomes the list's length.
 */
function readToolList(body: unknown): DaemonToolList {
  const tools = (body as { tools?: unknown } | null)?.tools;
  if (!Array.isArray(tools)) throw new Error(UNREADABLE_TOOL_LIST);
  const read: DaemonToolInfo[] = [];
  for (const entry of tools as unknown[]) {
    if (entry === null || typeof entry !== "object") continue;
    const { name, description, toolset, available, requires_env: env } = entry as Record<string, unknown>;
    if (typeof name !== "string" || name === "") continue;
    read.push({
      name,
      description: text(description),
      toolset: text(toolset),
      available: available === true,
      requires_env: Array.isArray(env) ? env.filter((v): v is string => typeof v === "string") : [],
    });
  }
  const count = (body as { count?: unknown }).count;
  return { tools: read, count: typeof count === "number" && Number.isFinite(count) ? count : read.length };
}

/**
 * The shell-execution policy as the daemon holds it (possibly a value the page does not know), or null
 * when it cannot be read: a failure status, no connection, an answer that is not JSON, or no policy in it.
 */
export async function getShellExecPolicy(address: DaemonAddress): Promise<string | null> {
  try {
    const res = await fetch(endpoint(address, "/config/daemon"), { headers: bearer(address) });
    if (!res.ok) return null;
    const policy = ((await res.json()) as { shell_exec_policy?: unknown } | null)?.shell_exec_policy;
    return typeof policy === "string" && policy !== "" ? policy : null;
  } catch {
    return null;
  }
}

/** Changes the policy; resolves only when the daemon answered with a success status. */
export async function setShellExecPolicy(address: DaemonAddress, policy: ShellExecPolicy): Promise<void> {
  const res = await fetch(endpoint(address, "/config/daemon"), {
    method: "PATCH",
    headers: { ...json, ...bearer(address) },
    body: JSON.stringify({ shell_exec_policy: policy }),
  });
  if (!res.ok) throw failureStatus(res);
}

/** A success answer's JSON; any other status counts as an empty answer. Non-JSON success throws. */
async function listOrEmpty<T>(address: DaemonAddress, path: string, key: string): Promise<T[]> {
  const res = await fetch(endpoint(address, path));
  if (!res.ok) return [];
  const body = (await res.json()) as Record<string, unknown> | null;
  const list = body?.[key];
  return Array.isArray(list) ? (list as T[]) : [];
}

/**
 * The Market's view of the daemon: MCP servers, roles and workspace skills, asked together. Null when any
 * request fails to complete or a success answer is not JSON: the whole refresh is then dropped.
 */
export async function refreshMarketDaemonState(address: DaemonAddress): Promise<MarketDaemonState | null> {
  try {
    const [mcps, roles, skills] = await Promise.all([
      listOrEmpty<DaemonMcpState>(address, "/mcps", "mcps"),
      listOrEmpty<DaemonRoleState>(address, "/roles", "roles"),
      listOrEmpty<string>(address, "/workspace/skills", "skills"),
    ]);
    return {
      mcps: mcps.map(({ name, enabled, connected }) => ({ name, enabled, connected })),
      roles: roles.map(({ name, active }) => ({ name, active })),
      skills: new Set(skills),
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
export async function installIntoWorkspace(address: DaemonAddress, request: WorkspaceInstallRequest): Promise<void> {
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
  });
  if (res.ok) return;
  let detail: unknown;
  try {
    detail = ((await res.json()) as { detail?: unknown } | null)?.detail;
  } catch {
    detail = undefined;
  }
  throw new Error(typeof detail === "string" && detail !== "" ? detail : `${INSTALL_FAILED_PREFIX}${res.status}`);
}

/** A change whose answer is not looked at: the refresh that follows shows the daemon's real state. */
async function post(address: DaemonAddress, path: string): Promise<void> {
  await fetch(endpoint(address, path), { method: "POST", headers: { ...bearer(address), ...json } });
}

export function setMcpEnabled(address: DaemonAddress, name: string, enabled: boolean): Promise<void> {
  return post(address, `/mcps/${encodeURIComponent(name)}/${enabled ? "enable" : "disable"}`);
}

export function loadRole(address: DaemonAddress, name: string): Promise<void> {
  return post(address, `/roles/${encodeURIComponent(name)}/load`);
}

/** Unloads whichever role is active; the daemon has one at a time. */
export function unloadRole(address: DaemonAddress): Promise<void> {
  return post(address, "/roles/unload");
}
