import { BUILTIN_GATEWAY_URL, stripTrailingSlash } from "../gateway/origins";
import { updateDaemonConfig } from "../settings/daemonConfig";
import { storeSessionToken } from "../settings/sessionToken";
import { readErrorDetail, readSessionToken } from "./answers";
import { RETURN_ADDRESS } from "./callback";
import { pathSegment } from "../api/pathSegment";

export const NO_SIGN_IN_PENDING_TEXT = "No sign-in in progress — please try again.";
const signInFailedText = (status: number) => "Sign-in failed (" + status + ")";
export const SIGN_IN_NO_TOKEN_TEXT = "Sign-in failed (the gateway sent no session token)";

const VERIFIER_BYTES = 48;

/** The proof-key verifier of the browser sign-in under way; memory only, so a restart forgets it. */
let pendingVerifier: string | null = null;

function base64url(bytes: Uint8Array): string {
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** 48 random bytes, base64url: 64 characters. */
export function createCodeVerifier(): string {
  return base64url(crypto.getRandomValues(new Uint8Array(VERIFIER_BYTES)));
}

/** The S256 challenge: base64url of the SHA-256 digest of the verifier, without "=" fill (43 characters). */
export async function codeChallengeOf(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64url(new Uint8Array(digest));
}

/**
 * Starts a browser sign-in with a fresh proof key (replacing any pending one) and answers the address to
 * open in the system browser. The gateway applies S256, so the method is not sent.
 */
export async function beginBrowserSignIn(provider: string): Promise<string> {
  const verifier = createCodeVerifier();
  pendingVerifier = verifier;
  const challenge = await codeChallengeOf(verifier);
  return (
    stripTrailingSlash(BUILTIN_GATEWAY_URL) +
    "/auth/oauth/" +
    pathSegment(provider) +
    "/start?return_to=" +
    encodeURIComponent(RETURN_ADDRESS) +
    "&code_challenge=" +
    challenge
  );
}

/**
 * Exchanges a callback's code and the pending verifier for a session token and marks the client
 * configured. On failure the verifier stays pending, so a later code from the same start still redeems.
 */
export async function redeemSignInCode(code: string): Promise<void> {
  const verifier = pendingVerifier;
  if (verifier === null) throw new Error(NO_SIGN_IN_PENDING_TEXT);
  const response = await fetch(stripTrailingSlash(BUILTIN_GATEWAY_URL) + "/auth/oauth/redeem", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ code, code_verifier: verifier }),
  });
  if (!response.ok) throw new Error((await readErrorDetail(response)) ?? signInFailedText(response.status));
  const token = await readSessionToken(response);
  if (token === null) throw new Error(SIGN_IN_NO_TOKEN_TEXT);
  // A sign-in started again while this one was answered keeps its own verifier.
  if (pendingVerifier === verifier) pendingVerifier = null;
  storeSessionToken(token);
  updateDaemonConfig({ configured: true });
}

/** Forgets the pending verifier; a callback that arrives afterwards cannot be redeemed. */
export function cancelBrowserSignIn(): void {
  pendingVerifier = null;
}

/** Whether a browser sign-in is waiting for its callback. */
export function hasPendingBrowserSignIn(): boolean {
  return pendingVerifier !== null;
}
