import { create } from "zustand";
import { sessionSubject } from "./sessionToken";

// Whose session the stored token is: the `sub` of the token stored by the last sign-in. Work that belongs
// to an account (the local agent, the chats, the background runners) follows it, so a sign-in as another
// account, by the sign-in screen or by Settings, starts that work afresh for the new account.

export const useSessionAccount = create<{ account: string | null }>(() => ({ account: sessionSubject() }));

/** Reads the account of the stored session token again, after a sign-in stored one. */
export function noteSessionAccount(): void {
  const account = sessionSubject();
  if (account !== null && account !== useSessionAccount.getState().account) useSessionAccount.setState({ account });
}
