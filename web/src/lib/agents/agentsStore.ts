import { create } from "zustand";
import { latestOnly } from "../async/latest";
import { agentsApi } from "../api/agents";
import type { Agent, AgentType } from "../api/types";
import { isDesktop } from "../desktop/bridge";
import { errorText } from "../format/errorText";
import { readLocalAgentId, removeLocalAgentId, writeLocalAgentId } from "../settings/storedKeys";

// The user's agents as the cloud service knows them, and the one local agent that stands for this device
// (its id under the stored local-agent key).

export const LOCAL_AGENT_LABEL = "Local agent";

interface AgentsState {
  agents: Agent[];
  loading: boolean;
  error: string | null;
  fetch(): Promise<void>;
  create(type: AgentType, label: string, catalogRoleId?: string): Promise<Agent>;
  runRemote(agentId: string): Promise<void>;
  stopRemote(agentId: string): Promise<void>;
  remove(agentId: string): Promise<void>;
  ensureLocalAgent(): Promise<void>;
}

let ensureInFlight: Promise<void> | null = null;
// Only the newest list request writes the store: an answer overtaken by a newer request is dropped.
const listRequests = latestOnly();

export const useAgentsStore = create<AgentsState>()((set, get) => {
  const replaceEntry = (agent: Agent) => set((s) => ({ agents: s.agents.map((a) => (a.id === agent.id ? agent : a)) }));

  /**
   * The list afresh, or null when it could not be fetched (the previous list stays). Only the newest
   * request writes the store; an older answer is still returned to its own caller.
   */
  const load = async (): Promise<Agent[] | null> => {
    const latest = listRequests.begin();
    set({ loading: true, error: null });
    try {
      const agents = await agentsApi.list();
      if (latest()) set({ agents });
      return agents;
    } catch (e) {
      if (latest()) set({ error: errorText(e) });
      return null;
    } finally {
      if (latest()) set({ loading: false });
    }
  };

  const ensure = async (): Promise<void> => {
    // Without the list we cannot tell whether a local agent exists: creating one now would orphan the
    // stored agent's data, so wait for the next start instead.
    const agents = await load();
    if (agents === null) return;
    const storedId = readLocalAgentId();
    if (storedId !== null && agents.some((a) => a.id === storedId)) return;
    const local = agents.find((a) => a.type === "local");
    if (local !== undefined) {
      writeLocalAgentId(local.id);
      return;
    }
    try {
      const created = await get().create("local", LOCAL_AGENT_LABEL);
      writeLocalAgentId(created.id);
    } catch (e) {
      set({ error: errorText(e) });
    }
  };

  return {
    agents: [],
    loading: false,
    error: null,

    fetch: async () => {
      await load();
    },

    create: async (type, label, catalogRoleId) => {
      const agent = await agentsApi.create(type, label, catalogRoleId);
      set((s) => ({ agents: [...s.agents, agent] }));
      return agent;
    },

    runRemote: async (agentId) => replaceEntry(await agentsApi.run(agentId)),

    stopRemote: async (agentId) => replaceEntry(await agentsApi.stop(agentId)),

    remove: async (agentId) => {
      await agentsApi.remove(agentId);
      if (readLocalAgentId() === agentId) removeLocalAgentId();
      set((s) => ({ agents: s.agents.filter((a) => a.id !== agentId) }));
    },

    ensureLocalAgent: () => {
      if (!isDesktop()) return Promise.resolve();
      // One run at a time: a call during a run shares it.
      ensureInFlight ??= ensure().finally(() => {
        ensureInFlight = null;
      });
      return ensureInFlight;
    },
  };
});
