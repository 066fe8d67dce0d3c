import { runDriverFor } from "./runDriver";

/**
 * Continues a stored conversation: the agent's next chat message carries `sessionId`. The agent need not
 * have a connection yet (a local agent whose daemon has not answered): the one made later takes it up.
 */
export function openAgentSession(agentId: string, sessionId: string): void {
  runDriverFor(agentId).openSession(sessionId);
}
