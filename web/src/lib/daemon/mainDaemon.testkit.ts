import type { AgentConnection } from "../agents/connection";
import { useConnectionRegistry } from "../agents/connectionRegistry";
import { updateRuntime } from "../agents/runtimeStore";
import { writeLocalAgentId } from "../settings/storedKeys";
import type { DaemonAddress } from "./daemonHttp";

// Test set-up of the main local agent's connection, for pages that talk to its daemon: authenticated to
// an address, or stopped. Product code changes it only through the connection registry.

const MAIN_TEST_AGENT = "agent-main-test";

/** The main agent's connection stands authenticated to `address`; null: the agent is stopped. */
export function serveMainAgent(address: DaemonAddress | null): void {
  writeLocalAgentId(MAIN_TEST_AGENT);
  useConnectionRegistry.setState((s) => {
    const { [MAIN_TEST_AGENT]: _gone, ...others } = s.connections;
    if (address === null) return { connections: others };
    const connection = { kind: "local", getConn: () => address, disconnect: () => {} } as unknown as AgentConnection;
    return { connections: { ...others, [MAIN_TEST_AGENT]: connection } };
  });
  updateRuntime(MAIN_TEST_AGENT, (rt) => ({ ...rt, status: address === null ? "disconnected" : "connected" }));
}
