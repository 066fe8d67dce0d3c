// The contract tests' view of the stand-in cloud gateway: the shared starter, with a reset that signs
// the settings record in and the request log as the contract tests read it.
import { afterAll, beforeAll, beforeEach } from "vitest";
import { startStandinGateway as startGateway } from "../../testing/standinGateway";
import { writeDaemonConfig, DAEMON_CONFIG_DEFAULTS } from "../settings/daemonConfig";
import { storeSessionToken } from "../settings/sessionToken";

export interface LoggedRequest {
  seq: number;
  gateway: "main" | "mcp";
  method: string;
  path: string;
  headers: [string, string][];
  body: string;
}

export interface StandinGateway {
  mainUrl: string;
  mcpUrl: string;
  /** Fresh demo data and log; points the settings record at this gateway and signs in. */
  reset(): Promise<void>;
  requests(pathPrefix?: string): Promise<LoggedRequest[]>;
  lastRequest(pathPrefix?: string): Promise<LoggedRequest>;
  fault(fault: Record<string, unknown>): Promise<void>;
  state<T = unknown>(key: string): Promise<T>;
  stop(): Promise<void>;
}

export async function startStandinGateway(): Promise<StandinGateway> {
  const standin = await startGateway();
  const gateway: StandinGateway = {
    mainUrl: standin.url,
    mcpUrl: standin.mcpUrl,
    async reset() {
      await standin.control("reset");
      localStorage.clear();
      writeDaemonConfig({ ...DAEMON_CONFIG_DEFAULTS, gatewayUrl: standin.url, mcpGatewayUrl: standin.mcpUrl });
      storeSessionToken(await standin.token());
    },
    async requests(pathPrefix) {
      return (await standin.requests(pathPrefix)) as LoggedRequest[];
    },
    async lastRequest(pathPrefix) {
      const all = await gateway.requests(pathPrefix);
      if (all.length === 0) throw new Error(`no request logged under ${pathPrefix ?? "/"}`);
      return all[all.length - 1];
    },
    async fault(fault) {
      await standin.control("faults", fault);
    },
    state<T>(key: string) {
      return standin.control<T>(`state/${key}`, undefined, "GET");
    },
    stop: () => standin.stop(),
  };
  return gateway;
}

/**
 * Registers the hooks of a contract test file: one gateway for the file, fresh data and a signed-in
 * settings record before each test. The returned function gives the running gateway.
 */
export function useStandinGateway(): () => StandinGateway {
  let gateway: StandinGateway | undefined;
  beforeAll(async () => {
    gateway = await startStandinGateway();
  });
  afterAll(() => gateway?.stop());
  beforeEach(() => gateway!.reset());
  return () => gateway!;
}
