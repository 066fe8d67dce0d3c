import { useAgentsStore } from "../../lib/agents/agentsStore";
import { selectRuntime, useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import type { Agent } from "../../lib/api/types";
import { readLocalAgentId } from "../../lib/settings/storedKeys";
import { shownTab, usePanelStore } from "../../lib/agents/panelStore";

/**
 * The agent whose chat a stored conversation opens in: the one whose tab the chat panel shows, else this
 * device's local agent, else the first running agent, else the first agent. The tab shown, not the
 * active tab id: after the shown tab was closed the id names no tab while the panel shows another.
 */
export function targetAgent(
  agents: readonly Agent[],
  shownTabId: string | undefined,
  localAgentId: string | null,
): Agent | undefined {
  return (
    agents.find((a) => a.id === shownTabId) ??
    agents.find((a) => a.id === localAgentId) ??
    agents.find((a) => a.running) ??
    agents[0]
  );
}

export function useTargetAgent(): Agent | undefined {
  const agents = useAgentsStore((s) => s.agents);
  const shownTabId = usePanelStore((s) => shownTab(s.agentTabs, s.activeTab)?.id);
  return targetAgent(agents, shownTabId, readLocalAgentId());
}

/** The session the target agent's chat continues, marked "current" in the list. */
export function useCurrentSessionId(agent: Agent | undefined): string | null {
  return useAgentRuntimeStore((s) => (agent === undefined ? null : selectRuntime(s, agent.id).sessionId));
}
