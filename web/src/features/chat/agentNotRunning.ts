import { startFailedNote } from "../../lib/agents/agentStopped";
import { useAgentsStore } from "../../lib/agents/agentsStore";
import { ConnectionRegistry } from "../../lib/agents/connectionRegistry";
import { runLocalAgent } from "../../lib/agents/localAgentStart";
import { usePanelStore } from "../../lib/agents/panelStore";
import { runDriverFor } from "../../lib/agents/runDriver";

// A message sent while the agent is down is not dropped without a word: the chat says that it was not
// sent (the text stays in the composer), and a local agent is started again, as Run would start it.

export const AGENT_NOT_RUNNING = "The agent is not running: the message was not sent.";
export const STARTING_AGENT = "Starting the agent… send the message again once it is connected.";
export const RUN_IT_FIRST = "Run the agent from the Overview page, then send the message again.";

/** Agents whose start from the chat is under way; another Enter meanwhile starts nothing more. */
const starting = new Set<string>();

function isLocalAgent(agentId: string): boolean {
  const kind =
    ConnectionRegistry.getConnection(agentId)?.kind ??
    useAgentsStore.getState().agents.find((a) => a.id === agentId)?.type ??
    usePanelStore.getState().agentTabs.find((a) => a.id === agentId)?.type;
  return kind === "local";
}

export async function reportAgentNotRunning(agentId: string): Promise<void> {
  const chat = runDriverFor(agentId);
  if (!isLocalAgent(agentId)) {
    chat.addNote(`${AGENT_NOT_RUNNING}\n${RUN_IT_FIRST}`);
    return;
  }
  chat.addNote(`${AGENT_NOT_RUNNING}\n${STARTING_AGENT}`);
  if (starting.has(agentId)) return;
  starting.add(agentId);
  try {
    await runLocalAgent(agentId);
  } catch (error) {
    chat.addNote(startFailedNote(error));
  } finally {
    starting.delete(agentId);
  }
}
