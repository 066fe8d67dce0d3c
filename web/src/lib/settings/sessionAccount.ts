import { create } from "zustand";
import { sessionSubject } from "./sessionToken";

// Whose session the stored token is: the `sub` of the token stored by the last sign-in. Work that belongs
// to an account (the local agent, the chats, the background runners) follows it, so a sign-in as another
// account, by the sign-in screen or by Settings, starts that work afresh for the new account.

/** The stored session's account; none where the page may not read its storage. */
function storedAccount(): string | null {
  try {
    return sessionSubject();
  } catch {
    return null;
  }
}

export const useSessionAccount = create<{ account: string | null }>(() => ({ account: storedAccount() }));

/** Reads the account of the stored session token again, after a sign-in stored one. */
export function noteSessionAccount(): void {
  const account = storedAccount();
  if (account !== null && account !== useSessionAccount.getState().account) useSessionAccount.setState({ account });
}
