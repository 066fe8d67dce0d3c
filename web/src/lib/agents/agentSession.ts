import { ConnectionRegistry } from "./connectionRegistry";
import { useAgentRuntimeStore } from "./runtimeStore";

/**
 * Continues a stored conversation: the agent's next chat message carries `sessionId`. An agent without a
 * connection (a local agent whose daemon has not answered yet) keeps the id in its runtime, and the
 * connection made for it later takes it up.
 */
export function openAgentSession(agentId: string, sessionId: string): void {
  const connection = ConnectionRegistry.getConnection(agentId);
  if (connection !== undefined) connection.openSession(sessionId);
  else useAgentRuntimeStore.getState().setSessionId(agentId, sessionId);
}
