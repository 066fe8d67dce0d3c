import { create } from "zustand";
import { DEFAULT_RUNTIME, type AgentRuntime } from "./runtimeTypes";

// The live chat state of every agent this window has connected or opened, read by views through
// selectors. One writer changes it: the agent's run driver (runDriver.ts), through `updateRuntime` and the
// pure changes of runtimeUpdates.ts, each of which copies only the changed path (map, runtime, message
// list, message, part list, part) so that untouched records keep their identity.

export interface AgentRuntimeState {
  runtimes: Record<string, AgentRuntime>;
}

export const useAgentRuntimeStore = create<AgentRuntimeState>()(() => ({ runtimes: {} }));

/**
 * Applies a pure change to one agent's runtime (the default one when it has none, which the change
 * creates) in one store update; a change that answers the same record changes nothing.
 */
export function updateRuntime(agentId: string, change: (rt: AgentRuntime) => AgentRuntime): void {
  useAgentRuntimeStore.setState((s) => {
    const current = s.runtimes[agentId];
    const next = change(current ?? DEFAULT_RUNTIME);
    if (current !== undefined && next === current) return s;
    return { runtimes: { ...s.runtimes, [agentId]: next === DEFAULT_RUNTIME ? { ...DEFAULT_RUNTIME } : next } };
  });
}

/** One agent's runtime, or the shared default record when it has none. */
export function selectRuntime(state: AgentRuntimeState, agentId: string): AgentRuntime {
  return state.runtimes[agentId] ?? DEFAULT_RUNTIME;
}

/** The agent's runtime as it is now, outside React. */
export function getRuntime(agentId: string): AgentRuntime {
  return selectRuntime(useAgentRuntimeStore.getState(), agentId);
}

/** The agents that have a runtime. */
export function runtimeAgentIds(): string[] {
  return Object.keys(useAgentRuntimeStore.getState().runtimes);
}
