import { makeClientId } from "../lib/agents/clientId";
import { useAgentRuntimeStore } from "../lib/agents/runtimeStore";
import { sessionSubject } from "../lib/settings/sessionToken";

// The chats in the runtime store belong to the account that was signed in when they were held. Signing
// out keeps them for the same user's return; another account starts with empty chats.

/** The account whose chats the runtime store holds; null until someone signed in. */
let owner: string | null = null;

/**
 * Called whenever a user is signed in. When the account differs from the one before, every agent's chat
 * starts over, empty and in a new conversation, so nothing of the other account's chats is shown or
 * continued.
 */
export function claimChatsForSignedInAccount(): void {
  const account = sessionSubject();
  if (account === null) return;
  if (owner !== null && owner !== account) {
    const store = useAgentRuntimeStore.getState();
    for (const agentId of Object.keys(store.runtimes)) store.startConversation(agentId, makeClientId());
  }
  owner = account;
}
