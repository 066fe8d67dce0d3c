import { readDaemonConfig } from "../settings/daemonConfig";
import { chooseGatewayToken, clearSession, isCurrentSessionToken } from "../settings/sessionToken";
import { clientHeaders } from "../telemetry/telemetry";
import {
  GatewayAuthError,
  GatewayNotConfiguredError,
  GatewayUnreachableError,
  NOT_LOGGED_IN_MESSAGE,
  SESSION_EXPIRED_MESSAGE,
  gatewayFailure,
} from "./errors";
import { stripTrailingSlash } from "./origins";

/** `main` is the cloud gateway; `mcp` the connector-service gateway. */
export type GatewayTarget = "main" | "mcp";

function originOf(target: GatewayTarget): string {
  const config = readDaemonConfig();
  const origin = stripTrailingSlash((target === "mcp" ? config.mcpGatewayUrl : config.gatewayUrl) ?? "");
  if (!origin) throw new GatewayNotConfiguredError();
  return origin;
}

function requireToken(): string {
  const token = chooseGatewayToken();
  if (!token) throw new GatewayAuthError(NOT_LOGGED_IN_MESSAGE);
  return token;
}

/**
 * Sends one request and turns every failure into the gateway error classes or the service's own text.
 * `session` is the token to send instead of the stored one (work finishing under the session it began in).
 */
async function exchange(
  target: GatewayTarget,
  path: string,
  method: string,
  body: unknown,
  session?: string,
): Promise<Response> {
  const origin = originOf(target);
  const token = session ?? requireToken();
  const headers: Record<string, string> = { Authorization: "Bearer " + token, ...clientHeaders() };
  const init: RequestInit = { method, headers };
  if (body !== undefined) {
    headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  let response: Response;
  try {
    response = await fetch(origin + path, init);
  } catch (cause) {
    throw new GatewayUnreachableError(origin, cause);
  }
  if (response.status === 401 || response.status === 403) {
    // Only the session this request spoke for ends: a sign-in made while it was in flight stays.
    if (isCurrentSessionToken(token)) clearSession();
    throw new GatewayAuthError(SESSION_EXPIRED_MESSAGE);
  }
  if (!response.ok) throw await gatewayFailure(response);
  return response;
}

/**
 * The answer of a call whose caller may ignore it: nothing for 204 or an empty body (a bodiless success
 * is still a success), the parsed JSON otherwise.
 */
async function optionalJson(response: Response): Promise<unknown> {
  if (response.status === 204) return undefined;
  const text = await response.text();
  return text.trim() === "" ? undefined : JSON.parse(text);
}

/** The one way pages and stores call the cloud gateway's JSON API. */
export const GatewayClient = {
  /** GET origin + path (query included); the answer parsed as JSON. */
  async get<T = unknown>(path: string, target: GatewayTarget = "main"): Promise<T> {
    const response = await exchange(target, path, "GET", undefined);
    return (await response.json()) as T;
  },

  /**
   * Any method, with an optional JSON body; nothing for a bodiless answer. `session`: the token to send,
   * when it is not the stored one.
   */
  async request<T = unknown>(
    path: string,
    method: string,
    body?: unknown,
    target: GatewayTarget = "main",
    session?: string,
  ): Promise<T> {
    const response = await exchange(target, path, method, body, session);
    return (await optionalJson(response)) as T;
  },

  /** A bodiless call on the main gateway (the deletions that the service answers with JSON). */
  async send<T = unknown>(path: string, method: string): Promise<T> {
    const response = await exchange("main", path, method, undefined);
    return (await optionalJson(response)) as T;
  },
};
