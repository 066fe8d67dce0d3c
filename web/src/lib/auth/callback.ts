// Sign-in callbacks arrive through the `zudodure` URL scheme: a code in the fragment of
// "/auth/callback", or an error code in the query of "/signin".

export const RETURN_ADDRESS = "zudodure://oauth";

export const SIGN_IN_ERROR_TEXTS: Readonly<Record<string, string>> = Object.freeze({
  oauth_unavailable: "That sign-in method isn’t available right now.",
  oauth_denied: "Sign-in was cancelled.",
  oauth_state: "Your sign-in session expired. Please try again.",
  oauth_invalid: "Something went wrong with sign-in. Please try again.",
  oauth_exchange: "Couldn’t complete sign-in. Please try again.",
  oauth_email: "Your account has no verified email address.",
  oauth_failed: "Sign-in didn’t complete. Please try again.",
  account_inactive: "This account is deactivated.",
});

export type SignInCallback = { code: string } | { error: string };

function errorText(code: string | null): string {
  if (code && Object.hasOwn(SIGN_IN_ERROR_TEXTS, code)) return SIGN_IN_ERROR_TEXTS[code];
  return SIGN_IN_ERROR_TEXTS.oauth_failed;
}

/** A code or an error message for a sign-in callback URL; null for any other URL. */
export function parseSignInCallback(url: string): SignInCallback | null {
  if (!url.startsWith(RETURN_ADDRESS + "/")) return null;
  const rest = url.slice(RETURN_ADDRESS.length);
  const hashAt = rest.indexOf("#");
  const beforeHash = hashAt < 0 ? rest : rest.slice(0, hashAt);
  const fragment = hashAt < 0 ? "" : rest.slice(hashAt + 1);
  const queryAt = beforeHash.indexOf("?");
  const path = queryAt < 0 ? beforeHash : beforeHash.slice(0, queryAt);
  const query = queryAt < 0 ? "" : beforeHash.slice(queryAt + 1);

  if (path === "/auth/callback") {
    const code = new URLSearchParams(fragment).get("code");
    return code ? { code } : { error: errorText(null) };
  }
  if (path === "/signin") return { error: errorText(new URLSearchParams(query).get("error")) };
  return null;
}
