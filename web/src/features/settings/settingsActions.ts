import { useConnectionRegistry } from "../../lib/agents/connectionRegistry";
import { passwordSignIn } from "../../lib/auth/passwordSignIn";
import { setBrowserHeadlessOrThrow } from "../../lib/desktop/commands";
import { errorText } from "../../lib/format/errorText";
import { BUILTIN_GATEWAY_URL } from "../../lib/gateway/origins";
import { updateDaemonConfig, writeSignedOutDaemonConfig } from "../../lib/settings/daemonConfig";
import { noteSessionAccount } from "../../lib/settings/sessionAccount";
import { clearSession } from "../../lib/settings/sessionToken";
import { writeBrowserHeadless } from "../../lib/settings/storedKeys";

// What the Settings dialog does; the dialog itself only draws its state.

export const FIELDS_REQUIRED = "Email and password required";
const LOGIN_FAILED = "Login failed";
const RESTART_FAILED = "The browser could not be restarted";

/** Only the e-mail is trimmed: a password of blanks is the user's own business. */
export function missingFields(email: string, password: string): boolean {
  return email.trim() === "" || password === "";
}

/** Signs in to the built-in gateway again; answers the error line's text, or null on success. */
export async function relogin(email: string, password: string): Promise<string | null> {
  if (missingFields(email, password)) return FIELDS_REQUIRED;
  try {
    await passwordSignIn(BUILTIN_GATEWAY_URL, email.trim(), password);
    // Another account takes over the dashboard: its own chats, agents and background work.
    noteSessionAccount();
    return null;
  } catch (e) {
    return errorText(e, LOGIN_FAILED);
  }
}

/**
 * Restarts the agent's daemon with its browser shown or hidden and moves its connection to the restarted
 * daemon. A restart that fails puts the stored choice back, since the daemon still runs the old way, and
 * answers why; null when it worked (or outside the shell, where only the choice is stored).
 */
export async function switchBrowserWindow(agentId: string, headless: boolean): Promise<string | null> {
  writeBrowserHeadless(headless);
  try {
    const info = await setBrowserHeadlessOrThrow(agentId, headless);
    if (info === null) return null;
    useConnectionRegistry.getState().connectOrUpdate(agentId, { url: info.url, token: info.token });
    updateDaemonConfig({ url: info.url, token: info.token });
    return null;
  } catch (e) {
    writeBrowserHeadless(!headless);
    return errorText(e, RESTART_FAILED);
  }
}

/** Ends the session and keeps only what the next sign-in needs of the local daemon. */
export function signOutOfGateway(): void {
  clearSession();
  writeSignedOutDaemonConfig();
}
