import type { Agent } from "../api/types";
import { sessionSubject } from "../settings/sessionToken";
import { usePanelStore } from "./panelStore";
import { startEveryConversation } from "./runDriver";

// The chats belong to the account that was signed in when they were held. Signing out keeps them (and
// their tabs) for the same user's return; another account starts with empty chats and without the tabs
// of agents it does not have, so nothing of the other account is shown or continued.

/** The account whose chats the runtime store holds; null until someone signed in. */
let owner: string | null = null;

/**
 * Called whenever a user is signed in. When the account differs from the one before, every agent's chat
 * starts over, empty and in a new conversation. Answers whether the account changed.
 */
export function claimChatsForSignedInAccount(): boolean {
  const account = sessionSubject();
  if (account === null) return false;
  const changed = owner !== null && owner !== account;
  if (changed) startEveryConversation();
  owner = account;
  return changed;
}

/** Closes the chat tabs of agents that the (new) account's list does not hold. */
export function closeTabsOfUnlistedAgents(listed: readonly Agent[]): void {
  const ids = new Set(listed.map((a) => a.id));
  const panel = usePanelStore.getState();
  for (const tab of panel.agentTabs) if (!ids.has(tab.id)) panel.closeAgentTab(tab.id);
}
