import { ensureRemoteConnection } from "../../lib/agents/remoteConnection";
import { runDriverFor } from "../../lib/agents/runDriver";
import type { Agent, MemoryMessage } from "../../lib/api/types";
import { usePanelStore } from "../../lib/agents/panelStore";
import { storedChatMessages } from "../../lib/agents/storedMessages";

// A stored conversation shown in the agent's chat and continued there. Called only once its messages
// have arrived: a conversation that could not be fetched must leave the chat, and the session the next
// message goes to, as they were.

const REPLAY_PREFIX = "mem";

/**
 * Switches the agent to the stored session, rebuilds its chat from the session's user and agent
 * messages in stored order (other roles are left out) and shows the agent's chat tab.
 */
export function showStoredConversation(agent: Agent, sessionId: string, messages: readonly MemoryMessage[]): void {
  if (agent.type === "remote") ensureRemoteConnection(agent.id);
  const driver = runDriverFor(agent.id);
  driver.openSession(sessionId);
  driver.replay(REPLAY_PREFIX, storedChatMessages(messages));
  usePanelStore.getState().openAgentTab(agent);
}
