import { readDaemonConfig, updateDaemonConfig } from "./daemonConfig";
import { GW_JWT_EXPIRY_KEY, GW_JWT_KEY } from "./keys";

/** A stored session token is trusted for 23.5 hours after sign-in… */
export const SESSION_TOKEN_LIFETIME_MS = 84_600_000;
/** …less this margin, so a request is not sent with a token about to lapse. */
const SESSION_TOKEN_MARGIN_MS = 60_000;

type StoredPair = { token: string; expiry: string } | null;

function readStoredPair(): StoredPair {
  const token = localStorage.getItem(GW_JWT_KEY);
  const expiry = localStorage.getItem(GW_JWT_EXPIRY_KEY);
  if (!token || !expiry) return null;
  return { token, expiry };
}

function pairIsValid(pair: { expiry: string }, now: number): boolean {
  // An unreadable expiry gives NaN, which compares false: such a token counts as lapsed.
  return now < Date.parse(pair.expiry) - SESSION_TOKEN_MARGIN_MS;
}

/** The signed-in test of the app root and the navigation rail: removes nothing. */
export function hasValidSessionToken(now: number = Date.now()): boolean {
  const pair = readStoredPair();
  return pair !== null && pairIsValid(pair, now);
}

/**
 * The gateway client's token reader: the stored token while valid. A lapsed token has both of its keys
 * removed (the settings copy stays); with either key missing nothing is removed.
 */
export function readValidSessionToken(now: number = Date.now()): string | null {
  const pair = readStoredPair();
  if (pair === null) return null;
  if (pairIsValid(pair, now)) return pair.token;
  localStorage.removeItem(GW_JWT_KEY);
  localStorage.removeItem(GW_JWT_EXPIRY_KEY);
  return null;
}

/** The model store's reader: the stored token while valid, leaving lapsed values in place. */
export function peekValidSessionToken(now: number = Date.now()): string | null {
  const pair = readStoredPair();
  return pair !== null && pairIsValid(pair, now) ? pair.token : null;
}

/**
 * The token the gateway client, transcription, telemetry and the daemon's install header send: the valid
 * stored token (a lapsed one is removed), else the settings copy, else none.
 */
export function chooseGatewayToken(now: number = Date.now()): string | null {
  return readValidSessionToken(now) ?? (readDaemonConfig().gatewayJwt || null);
}

/** Stores a fresh session token with its expiry, both under their own keys and in the settings copy. */
export function storeSessionToken(token: string, now: number = Date.now()): void {
  const expiry = new Date(now + SESSION_TOKEN_LIFETIME_MS).toISOString();
  localStorage.setItem(GW_JWT_KEY, token);
  localStorage.setItem(GW_JWT_EXPIRY_KEY, expiry);
  updateDaemonConfig({ gatewayJwt: token, gatewayJwtExpiry: expiry });
}

/** Ends the session on this device: both token keys and the settings copy go. */
export function clearSession(): void {
  localStorage.removeItem(GW_JWT_KEY);
  localStorage.removeItem(GW_JWT_EXPIRY_KEY);
  updateDaemonConfig({ gatewayJwt: undefined, gatewayJwtExpiry: undefined });
}

/**
 * Whether `token` is still this device's session: the stored token, or the settings copy when it is the
 * one requests fall back to. An answer to an old request must not end a session signed in since.
 */
export function isCurrentSessionToken(token: string): boolean {
  const stored = localStorage.getItem(GW_JWT_KEY);
  return token === stored || token === readDaemonConfig().gatewayJwt;
}

/** The `sub` of a session token's payload (the user's id); null for a token that cannot be read. */
export function tokenSubject(token: string): string | null {
  const payload = token.split(".")[1];
  if (!payload) return null;
  try {
    const bytes = Uint8Array.from(atob(payload.replace(/-/g, "+").replace(/_/g, "/")), (c) => c.charCodeAt(0));
    const json = new TextDecoder().decode(bytes);
    const sub: unknown = (JSON.parse(json) as { sub?: unknown }).sub;
    return typeof sub === "string" && sub !== "" ? sub : null;
  } catch {
    return null;
  }
}

/** The signed-in user's id: the subject of the stored session token, else of the settings copy. */
export function sessionSubject(): string | null {
  const token = localStorage.getItem(GW_JWT_KEY) || readDaemonConfig().gatewayJwt;
  return token ? tokenSubject(token) : null;
}
