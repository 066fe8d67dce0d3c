import { create } from "zustand";
import { latestOnly } from "../async/latest";
import { agentsApi } from "../api/agents";
import type { Agent, AgentType } from "../api/types";
import { isDesktop } from "../desktop/bridge";
import { errorText } from "../format/errorText";
import { readLocalAgentId, removeLocalAgentId, writeLocalAgentId } from "../settings/storedKeys";

// The user's agents as the cloud service knows them, and the one local agent that stands for this device
// (its id under the stored local-agent key).

const LOCAL_AGENT_LABEL = "Local agent";

interface AgentsState {
  agents: Agent[];
  loading: boolean;
  error: string | null;
  fetch(): Promise<void>;
  create(type: AgentType, label: string, catalogRoleId?: string): Promise<Agent>;
  runRemote(agentId: string): Promise<void>;
  stopRemote(agentId: string): Promise<void>;
  /**
   * Deletes the agent in the cloud, then runs `cleanUp` (the removal of its data on this device). Until
   * that has worked the agent stays listed, also in lists fetched afterwards, so a later Delete can finish
   * it; the cloud is asked only once.
   */
  remove(agentId: string, cleanUp?: () => Promise<void>): Promise<void>;
  /** Answers the account's agents as this run found them, or null when they could not be fetched. */
  ensureLocalAgent(): Promise<Agent[] | null>;
}

/** A change this window made to the list: applied at once, and again to a list fetched before it. */
interface Edit {
  seq: number;
  apply(agents: Agent[]): Agent[];
}

let ensureInFlight: Promise<Agent[] | null> | null = null;
// Only the newest list request writes the store: an answer overtaken by a newer request is dropped.
const listRequests = latestOnly();
let editSeq = 0;
let edits: Edit[] = [];
/** Agents deleted in the cloud whose data on this device could not be removed yet (null: not listed). */
const awaitingCleanUp = new Map<string, Agent | null>();

const withEntry = (agents: Agent[], agent: Agent) => agents.map((a) => (a.id === agent.id ? agent : a));
const withAgent = (agents: Agent[], agent: Agent) =>
  agents.some((a) => a.id === agent.id) ? withEntry(agents, agent) : [...agents, agent];

/**
 * A fetched list as it stands now: the changes made while it was on its way are newer than it, and an
 * agent deleted in the cloud but not yet on this device stays in it.
 */
function current(fetched: Agent[], since: number): Agent[] {
  let agents = fetched;
  for (const edit of edits) if (edit.seq > since) agents = edit.apply(agents);
  for (const agent of awaitingCleanUp.values()) {
    if (agent !== null && !agents.some((a) => a.id === agent.id)) agents = [...agents, agent];
  }
  return agents;
}

export const useAgentsStore = create<AgentsState>()((set, get) => {
  /** Applies a change now and keeps it for lists that are still on their way. */
  const edit = (apply: (agents: Agent[]) => Agent[]) => {
    edits.push({ seq: ++editSeq, apply });
    set((s) => ({ agents: apply(s.agents) }));
  };

  /**
   * The list afresh, or null when it could not be fetched (the previous list stays). Only the newest
   * request writes the store; an older answer is still returned to its own caller.
   */
  const load = async (): Promise<Agent[] | null> => {
    const latest = listRequests.begin();
    const since = editSeq;
    set({ loading: true, error: null });
    try {
      const agents = current(await agentsApi.list(), since);
      if (latest()) {
        set({ agents });
        // Every change up to this request's start is in its answer now.
        edits = edits.filter((e) => e.seq > since);
      }
      return agents;
    } catch (e) {
      if (latest()) set({ error: errorText(e) });
      return null;
    } finally {
      if (latest()) set({ loading: false });
    }
  };

  const ensure = async (): Promise<Agent[] | null> => {
    // Without the list we cannot tell whether a local agent exists: creating one now would orphan the
    // stored agent's data, so wait for the next start instead.
    const agents = await load();
    if (agents === null) return null;
    const usable = agents.filter((a) => !awaitingCleanUp.has(a.id));
    const storedId = readLocalAgentId();
    if (storedId !== null && usable.some((a) => a.id === storedId)) return agents;
    const local = usable.find((a) => a.type === "local");
    if (local !== undefined) {
      writeLocalAgentId(local.id);
      return agents;
    }
    try {
      const created = await get().create("local", LOCAL_AGENT_LABEL);
      writeLocalAgentId(created.id);
      return [...agents, created];
    } catch (e) {
      set({ error: errorText(e) });
      return agents;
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
      edit((agents) => withAgent(agents, agent));
      return agent;
    },

    runRemote: async (agentId) => {
      const agent = await agentsApi.run(agentId);
      edit((agents) => withEntry(agents, agent));
    },

    stopRemote: async (agentId) => {
      const agent = await agentsApi.stop(agentId);
      edit((agents) => withEntry(agents, agent));
    },

    remove: async (agentId, cleanUp) => {
      if (!awaitingCleanUp.has(agentId)) {
        await agentsApi.remove(agentId);
        if (cleanUp !== undefined) awaitingCleanUp.set(agentId, get().agents.find((a) => a.id === agentId) ?? null);
      }
      await cleanUp?.();
      awaitingCleanUp.delete(agentId);
      if (readLocalAgentId() === agentId) removeLocalAgentId();
      edit((agents) => agents.filter((a) => a.id !== agentId));
    },

    ensureLocalAgent: () => {
      if (!isDesktop()) return Promise.resolve(null);
      // One run at a time: a call during a run shares it.
      ensureInFlight ??= ensure().finally(() => {
        ensureInFlight = null;
      });
      return ensureInFlight;
    },
  };
});
