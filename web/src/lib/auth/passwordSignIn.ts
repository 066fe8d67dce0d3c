import { stripTrailingSlash } from "../gateway/origins";
import { updateDaemonConfig } from "../settings/daemonConfig";
import { storeSessionToken } from "../settings/sessionToken";
import { clientHeaders } from "../telemetry/telemetry";
import { readErrorDetail, readSessionToken } from "./answers";

const loginFailedText = (status: number) => "Login failed (" + status + ")";
export const LOGIN_NO_TOKEN_TEXT = "Login failed (the gateway sent no session token)";

/**
 * Signs in with e-mail and password at `origin` and makes it the gateway this client talks to. Raises
 * with the gateway's `detail` or a fallback text; a failed connection raises the platform's own error.
 * `configured` is left to the caller.
 */
export async function passwordSignIn(origin: string, email: string, password: string): Promise<void> {
  const response = await fetch(stripTrailingSlash(origin) + "/auth/login", {
    method: "POST",
    headers: { "Content-Type": "application/json", ...clientHeaders() },
    body: JSON.stringify({ email, password }),
  });
  if (!response.ok) throw new Error((await readErrorDetail(response)) ?? loginFailedText(response.status));
  const token = await readSessionToken(response);
  if (token === null) throw new Error(LOGIN_NO_TOKEN_TEXT);
  storeSessionToken(token);
  updateDaemonConfig({ gatewayUrl: origin });
}
