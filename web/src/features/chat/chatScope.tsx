import { createContext, useContext, type ReactNode } from "react";
import { selectRuntime, useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import type { AgentRuntime } from "../../lib/agents/runtimeTypes";
import { ConnectionRegistry } from "../../lib/agents/connectionRegistry";
import type { AgentConnection } from "../../lib/agents/connection";

// Every chat view below the panel finds its agent through this scope, so the views take no agent id.

const AgentIdContext = createContext<string | undefined>(undefined);

export const NO_AGENT_SCOPE_ERROR = "useAgentId must be used within an <AgentChatProvider>";

export function AgentChatProvider({ agentId, children }: { agentId: string; children: ReactNode }) {
  return <AgentIdContext.Provider value={agentId}>{children}</AgentIdContext.Provider>;
}

export function useAgentId(): string {
  const id = useContext(AgentIdContext);
  if (!id) throw new Error(NO_AGENT_SCOPE_ERROR);
  return id;
}

/** A value of the scope's agent runtime (the default runtime while it has none); re-renders on change. */
export function useAgentRuntime<T>(select: (rt: AgentRuntime) => T): T {
  const agentId = useAgentId();
  return useAgentRuntimeStore((s) => select(selectRuntime(s, agentId)));
}

/** The agent's connection as registered now; looked up at every render, without a subscription. */
export function useAgentConnection(): AgentConnection | undefined {
  return ConnectionRegistry.getConnection(useAgentId()) ?? undefined;
}
