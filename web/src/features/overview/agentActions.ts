import { useAgentsStore } from "../../lib/agents/agentsStore";
import { ConnectionRegistry } from "../../lib/agents/connectionRegistry";
import { runLocalAgent } from "../../lib/agents/localAgentStart";
import { checkRemoteQuota } from "../../lib/agents/remoteQuota";
import type { ConnectionStatus } from "../../lib/agents/runtimeTypes";
import type { Agent, AgentQuota } from "../../lib/api/types";
import { removeAgentData, stopAgentDaemon } from "../../lib/desktop/commands";
import { ensureRemoteConnection } from "../../lib/agents/remoteConnection";
import { usePanelStore } from "../../lib/agents/panelStore";

// What the Overview's agent menu and dialogs do. Local agents run as daemons on this machine (the native
// commands); remote agents run in the cloud service (the agents store).

/**
 * A local agent runs while its connection is authenticated (a started daemon whose socket has not
 * answered yet does not count); a remote agent while the cloud service says so.
 */
export function isAgentRunning(agent: Agent, status: ConnectionStatus): boolean {
  return agent.type === "local" ? status === "connected" : agent.running === true;
}

/** A run either started, or waits for the user to confirm its cost (quota null: it could not be checked). */
export type RunOutcome = { started: true } | { started: false; quota: AgentQuota | null };

/** "Run": a remote agent passes the quota check first. */
export async function runAgent(agent: Agent): Promise<RunOutcome> {
  if (agent.type === "remote") {
    const check = await checkRemoteQuota();
    if (check.confirm) return { started: false, quota: check.quota };
  }
  await startAgent(agent);
  return { started: true };
}

/** Starts the agent without a quota check (after the user confirmed). Fails with the message to show. */
export async function startAgent(agent: Agent): Promise<void> {
  if (agent.type === "remote") {
    await useAgentsStore.getState().runRemote(agent.id);
    return;
  }
  // The stored daemon settings stay those of the start-up agent: the Tools and Market pages address it.
  await runLocalAgent(agent.id);
}

export async function stopAgent(agent: Agent): Promise<void> {
  if (agent.type === "remote") {
    await useAgentsStore.getState().stopRemote(agent.id);
    ConnectionRegistry.removeConnection(agent.id);
    return;
  }
  // The connection goes first, so the agent shows as stopped at once.
  ConnectionRegistry.removeConnection(agent.id);
  await stopAgentDaemon(agent.id);
}

export function openAgent(agent: Agent): void {
  if (agent.type === "remote") ensureRemoteConnection(agent.id);
  usePanelStore.getState().openAgentTab(agent);
}

/**
 * Deletes the agent in the cloud first, then (local agents) its connection and its data on this device,
 * then its chat tab. A failed cloud deletion changes nothing, so no listed agent is left without its data;
 * a failed removal of the data keeps the agent listed with the error, and the next Delete finishes it.
 */
export async function deleteAgent(agent: Agent): Promise<void> {
  const cleanUp =
    agent.type === "local"
      ? async () => {
          ConnectionRegistry.removeConnection(agent.id);
          await removeAgentData(agent.id);
        }
      : undefined;
  await useAgentsStore.getState().remove(agent.id, cleanUp);
  usePanelStore.getState().closeAgentTab(agent.id);
}
