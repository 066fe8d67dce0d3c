import { closeTabsOfUnlistedAgents } from "../lib/agents/accountChats";
import { startFailedNote } from "../lib/agents/agentStopped";
import { useAgentsStore } from "../lib/agents/agentsStore";
import { runLocalAgent } from "../lib/agents/localAgentStart";
import { runDriverFor } from "../lib/agents/runDriver";
import { isDesktop } from "../lib/desktop/bridge";
import { updateDaemonConfig } from "../lib/settings/daemonConfig";
import { readLocalAgentId } from "../lib/settings/storedKeys";
import { usePanelStore } from "../lib/agents/panelStore";

/**
 * The signed-in road to the local agent: make sure it exists, start its daemon, hand the daemon's address
 * to its connection and open its chat tab. After a change of account the tabs of agents the new account
 * does not have are closed first. A daemon that cannot be started is said in the agent's chat (why, and
 * how to try again); every other failure is silent, the connection keeps retrying until the daemon
 * answers, and the rail shows its state.
 */
export async function startLocalAgent({ accountChanged = false } = {}): Promise<void> {
  const agents = await useAgentsStore.getState().ensureLocalAgent();
  if (accountChanged && agents !== null) closeTabsOfUnlistedAgents(agents);
  const agentId = readLocalAgentId();
  if (agentId === null) return;
  const info = await runLocalAgent(agentId).catch((error: unknown) => {
    // Outside the shell no daemon is started, and that is no news.
    if (isDesktop()) runDriverFor(agentId).addNote(startFailedNote(error));
    return null;
  });
  // The pages that talk to the daemon over HTTP address the device's own local agent.
  if (info !== null) updateDaemonConfig({ url: info.url, token: info.token });
  const agent = useAgentsStore.getState().agents.find((a) => a.id === agentId);
  if (agent !== undefined) usePanelStore.getState().openAgentTab(agent);
}
