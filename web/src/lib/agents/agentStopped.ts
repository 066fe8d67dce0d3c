import { DAEMON_STOPPED } from "../desktop/commands";
import { errorText } from "../format/errorText";

// What the chat says when a local agent's daemon has ended: the native side's reason (how it ended, the
// last lines of its error output) and how to start the agent again.

/** Both roads start the daemon again (Composer, Overview). */
export const START_AGAIN_HINT = "Send a message to start it again, or use Run on the Overview page.";

/** The note for a daemon that ended, from the native side's text. */
export function agentStoppedNote(reason: string): string {
  return `${reason.charAt(0).toUpperCase()}${reason.slice(1)}\n${START_AGAIN_HINT}`;
}

/** The note for a start that failed; one whose daemon ended as it started says how to try again. */
export function startFailedNote(error: unknown): string {
  const text = errorText(error);
  return text.includes(DAEMON_STOPPED) ? `${text}\n${START_AGAIN_HINT}` : text;
}
