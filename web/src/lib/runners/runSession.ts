import { GatewayAuthError } from "../gateway/errors";
import { chooseGatewayToken, tokenSubject } from "../settings/sessionToken";

// A background run belongs to the session it started under: its result goes to the gateway with that
// session's token, so a sign-out while the run is on its way loses nothing. A result the gateway refuses
// for that session (it lapsed) waits for the next sign-in of the same account.

export interface RunSession {
  token: string;
  /** The account the token speaks for; null for a token that cannot be read. */
  account: string | null;
}

/** The session a run starting now belongs to, or null while nobody is signed in. */
export function currentRunSession(): RunSession | null {
  const token = chooseGatewayToken();
  return token === null ? null : { token, account: tokenSubject(token) };
}

interface HeldSend {
  account: string | null;
  send(token: string): Promise<void>;
}

/** Results waiting for their account's next sign-in. */
export function heldSends() {
  let held: HeldSend[] = [];

  return {
    /**
     * Sends under the run's session. Answers true when the gateway took it; a refusal of the session keeps
     * it for `flush`; any other failure reaches the caller.
     */
    async send(session: RunSession, send: (token: string) => Promise<void>): Promise<boolean> {
      try {
        await send(session.token);
        return true;
      } catch (error) {
        if (!(error instanceof GatewayAuthError)) throw error;
        held.push({ account: session.account, send });
        return false;
      }
    },

    /** After a sign-in: what the same account's runs could not send goes now, under the new session. */
    async flush(session: RunSession | null): Promise<void> {
      if (session === null || session.account === null) return;
      const account = session.account;
      const mine = held.filter((h) => h.account === account);
      held = held.filter((h) => h.account !== account);
      for (const h of mine) {
        try {
          await h.send(session.token);
        } catch {
          // Sent once more at most: a result that cannot reach the gateway now is dropped, as others are.
        }
      }
    },

    size: () => held.length,
  };
}
