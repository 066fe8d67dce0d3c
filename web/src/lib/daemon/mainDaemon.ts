import { ConnectionRegistry, useConnectionRegistry } from "../agents/connectionRegistry";
import { getRuntime, useAgentRuntimeStore } from "../agents/runtimeStore";
import { readLocalAgentId } from "../settings/storedKeys";
import type { DaemonAddress } from "./daemonHttp";
import { withinBound } from "./requestBound";

// Where the pages reach the device's main local agent. Its daemon may be started again at any time (Run,
// the chat after a crash, the browser switch) and then listens on whatever port was free, so the only
// owner of its address is the agent's live connection: the pages ask it at each request and keep no copy.

export const MAIN_AGENT_NOT_RUNNING =
  "The local agent is not running. Start it (Overview → Local agent → Run), then try again.";

/** The main local agent's connection, when it has a local one. */
function mainConnection() {
  const agentId = readLocalAgentId();
  const connection = agentId === null ? undefined : ConnectionRegistry.getConnection(agentId);
  return agentId === null || connection?.kind !== "local" ? null : { agentId, connection };
}

/**
 * The address and token that the main local agent's connection is authenticated to now, or null when the
 * agent is not running (no connection, or its daemon has not taken the token on the current socket).
 */
export function mainDaemonAddress(): DaemonAddress | null {
  const main = mainConnection();
  if (main === null || getRuntime(main.agentId).status !== "connected") return null;
  const { url, token } = main.connection.getConn();
  return { url, token };
}

/**
 * The main daemon's address as soon as its connection is authenticated: at once when it is, after the
 * wait while the connection is being (re)established. It fails with the not-running text when the agent
 * has no connection (at once, or when it is removed meanwhile), and with the signal's reason when that
 * ends the wait.
 */
export function untilMainDaemon(signal: AbortSignal): Promise<DaemonAddress> {
  return new Promise((resolve, reject) => {
    const stops: (() => void)[] = [];
    const settle = (outcome: DaemonAddress | Error) => {
      for (const stop of stops) stop();
      if (outcome instanceof Error) reject(outcome);
      else resolve(outcome);
    };
    const notRunning = () => settle(new Error(MAIN_AGENT_NOT_RUNNING));
    const check = () => {
      const address = mainDaemonAddress();
      if (address !== null) settle(address);
      else if (mainConnection() === null) notRunning();
    };
    // The bound's own reason, when it gives one, says how long was waited.
    const aborted = () => (signal.reason instanceof Error ? settle(signal.reason) : notRunning());
    if (signal.aborted) return aborted();
    signal.addEventListener("abort", aborted);
    stops.push(
      () => signal.removeEventListener("abort", aborted),
      useAgentRuntimeStore.subscribe(check),
      useConnectionRegistry.subscribe(check),
    );
    check();
  });
}

/**
 * One request to the main daemon within `ms`, the wait for its connection included: `work` gets the
 * address the agent's connection holds at that moment and the signal to hand to fetch.
 */
export function withMainDaemon<T>(
  ms: number,
  work: (address: DaemonAddress, signal: AbortSignal) => Promise<T>,
): Promise<T> {
  return withinBound(ms, async (signal) => work(await untilMainDaemon(signal), signal));
}
