import type { AgentConnection } from "../agents/connection";
import { ConnectionRegistry } from "../agents/connectionRegistry";
import { getRuntime } from "../agents/runtimeStore";
import { readLocalAgentId } from "../settings/storedKeys";

/** The device's local agent with its connection, only while the daemon is connected. */
export interface ConnectedLocalAgent {
  agentId: string;
  connection: AgentConnection;
}

export function connectedLocalAgent(): ConnectedLocalAgent | null {
  const agentId = readLocalAgentId();
  if (agentId === null) return null;
  const connection = ConnectionRegistry.getConnection(agentId);
  if (connection === undefined || getRuntime(agentId).status !== "connected") return null;
  return { agentId, connection };
}
