import { openAgentSession } from "../../lib/agents/agentSession";
import { ensureRemoteConnection } from "../../lib/agents/remoteConnection";
import { useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import type { Agent, MemoryMessage } from "../../lib/api/types";
import { usePanelStore } from "../../lib/agents/panelStore";

// A stored conversation shown in the agent's chat and continued there. Called only once its messages
// have arrived: a conversation that could not be fetched must leave the chat, and the session the next
// message goes to, as they were.

const MESSAGE_PREFIX = "mem-";
const RUN_PREFIX = "mem-run-";

/**
 * Switches the agent to the stored session, rebuilds its chat from the session's user and agent
 * messages in stored order (other roles are left out) and shows the agent's chat tab.
 */
export function showStoredConversation(agent: Agent, sessionId: string, messages: readonly MemoryMessage[]): void {
  const runtime = useAgentRuntimeStore.getState();
  runtime.ensureRuntime(agent.id);
  if (agent.type === "remote") ensureRemoteConnection(agent.id);
  openAgentSession(agent.id, sessionId);
  runtime.clearMessages(agent.id);
  for (const message of messages) {
    const id = MESSAGE_PREFIX + message.message_id;
    if (message.role === "user") {
      runtime.addUserMessage(agent.id, id, message.content);
    } else if (message.role === "assistant") {
      const run = RUN_PREFIX + message.message_id;
      runtime.addAgentMessage(agent.id, id, run);
      runtime.finalizeAgentMessage(agent.id, run, message.content);
    }
  }
  usePanelStore.getState().openAgentTab(agent);
}
