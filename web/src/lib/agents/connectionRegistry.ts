import { create } from "zustand";
import type { AgentConnection, ConnectionConfig } from "./connection";
import { LocalAgentConnection } from "./localConnection";

// At most one live connection per agent for the life of the page. The agent's chat state lives apart,
// in the runtime store, and survives the connection's removal.

interface ConnectionRegistryState {
  connections: Readonly<Record<string, AgentConnection>>;
  getConnection(agentId: string): AgentConnection | undefined;
  /** Disconnects the registered connection, registers and connects the new one. */
  replaceConnection(agentId: string, connection: AgentConnection): AgentConnection;
  /** Hands a (re)started daemon's address to the agent's connection, creating a local one when needed. */
  connectOrUpdate(agentId: string, config: ConnectionConfig): AgentConnection;
  removeConnection(agentId: string): void;
}

export const useConnectionRegistry = create<ConnectionRegistryState>()((set, get) => {
  const register = (agentId: string, connection: AgentConnection) =>
    set((s) => ({ connections: { ...s.connections, [agentId]: connection } }));

  return {
    connections: {},

    getConnection: (agentId) => get().connections[agentId],

    replaceConnection: (agentId, connection) => {
      get().connections[agentId]?.disconnect();
      register(agentId, connection);
      connection.connect();
      return connection;
    },

    connectOrUpdate: (agentId, config) => {
      const existing = get().connections[agentId];
      if (existing !== undefined) {
        existing.updateConfig(config);
        return existing;
      }
      const connection = new LocalAgentConnection(agentId, config);
      register(agentId, connection);
      connection.connect();
      return connection;
    },

    removeConnection: (agentId) => {
      const existing = get().connections[agentId];
      if (existing === undefined) return;
      existing.disconnect();
      set((s) => {
        const { [agentId]: _removed, ...connections } = s.connections;
        return { connections };
      });
    },
  };
});

/** The registry's operations, for code outside React. */
export const ConnectionRegistry = {
  getConnection: (agentId: string) => useConnectionRegistry.getState().getConnection(agentId),
  replaceConnection: (agentId: string, connection: AgentConnection) =>
    useConnectionRegistry.getState().replaceConnection(agentId, connection),
  connectOrUpdate: (agentId: string, config: ConnectionConfig) =>
    useConnectionRegistry.getState().connectOrUpdate(agentId, config),
  removeConnection: (agentId: string) => useConnectionRegistry.getState().removeConnection(agentId),
};
