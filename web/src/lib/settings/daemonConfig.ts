import { BUILTIN_GATEWAY_URL, BUILTIN_MCP_GATEWAY_URL } from "../gateway/origins";
import { DAEMON_CONFIG_KEY } from "./keys";

/** The settings record, stored whole as one JSON object. */
export interface DaemonConfig {
  url: string;
  token: string;
  model: string;
  gatewayUrl: string;
  mcpGatewayUrl: string;
  configured?: boolean;
  gatewayJwt?: string;
  gatewayJwtExpiry?: string;
}

export const DAEMON_CONFIG_DEFAULTS: Readonly<DaemonConfig> = Object.freeze({
  url: "ws://127.0.0.1:8765/ws",
  token: "wharf-gym-plank",
  model: "gpt-4.1-mini",
  gatewayUrl: BUILTIN_GATEWAY_URL,
  mcpGatewayUrl: BUILTIN_MCP_GATEWAY_URL,
});

/**
 * Defaults overlaid field by field with whatever is stored. A stored field wins even when it is empty;
 * a missing key, text that is not JSON or a storage error gives the defaults alone. Types are not checked.
 */
export function readDaemonConfig(): DaemonConfig {
  try {
    const text = localStorage.getItem(DAEMON_CONFIG_KEY);
    if (text === null) return { ...DAEMON_CONFIG_DEFAULTS };
    const stored: unknown = JSON.parse(text);
    if (stored === null || typeof stored !== "object" || Array.isArray(stored)) {
      return { ...DAEMON_CONFIG_DEFAULTS };
    }
    return { ...DAEMON_CONFIG_DEFAULTS, ...(stored as Partial<DaemonConfig>) };
  } catch {
    return { ...DAEMON_CONFIG_DEFAULTS };
  }
}

/** Replaces the stored record with this one. Fields holding undefined are left out; errors reach the caller. */
export function writeDaemonConfig(config: DaemonConfig): void {
  localStorage.setItem(DAEMON_CONFIG_KEY, JSON.stringify(config));
}

/**
 * Reads the record (defaults included), applies the changes and writes it all back. A change to
 * undefined removes the field.
 */
export function updateDaemonConfig(changes: Partial<DaemonConfig>): DaemonConfig {
  const next: DaemonConfig = { ...readDaemonConfig(), ...changes };
  for (const key of Object.keys(changes) as (keyof DaemonConfig)[]) {
    if (changes[key] === undefined) delete next[key];
  }
  writeDaemonConfig(next);
  return next;
}

/**
 * The Settings dialog's sign-out: the daemon `url` and the chosen `model` survive, read at the moment of
 * sign-out (the daemon may have restarted on another port while the dialog was open); `token` becomes
 * empty and `configured` false, so both gateway origins read as their defaults again.
 */
export function writeSignedOutDaemonConfig(): void {
  const { url, model } = readDaemonConfig();
  localStorage.setItem(DAEMON_CONFIG_KEY, JSON.stringify({ url, token: "", model, configured: false }));
}
