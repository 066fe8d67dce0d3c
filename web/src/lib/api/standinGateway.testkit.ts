// Starts the stand-in cloud gateway as a child process for contract tests, and talks to its control path.
import { afterAll, beforeAll, beforeEach } from "vitest";
import { spawn, type ChildProcess } from "node:child_process";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { writeDaemonConfig, DAEMON_CONFIG_DEFAULTS } from "../settings/daemonConfig";
import { storeSessionToken } from "../settings/sessionToken";

const MAIN_SCRIPT = resolve(dirname(fileURLToPath(import.meta.url)), "../../../../tools/standin/gateway/main.mjs");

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
  const child: ChildProcess = spawn(process.execPath, [MAIN_SCRIPT, "--port", "0", "--mcp-port", "0"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const [mainUrl, mcpUrl] = await new Promise<[string, string]>((resolve, reject) => {
    let out = "";
    child.once("exit", (code) => reject(new Error(`stand-in gateway exited (${code})`)));
    child.stdout!.on("data", (chunk: Buffer) => {
      out += chunk.toString();
      const m = /main (http:\S+) mcp (http:\S+)/.exec(out);
      if (m) resolve([m[1], m[2]]);
    });
  });

  const control = async (method: string, path: string, body?: unknown) => {
    const res = await fetch(mainUrl + path, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`control ${path}: ${res.status} ${await res.text()}`);
    return res.json();
  };

  const gateway: StandinGateway = {
    mainUrl,
    mcpUrl,
    async reset() {
      await control("POST", "/__control/reset");
      localStorage.clear();
      writeDaemonConfig({ ...DAEMON_CONFIG_DEFAULTS, gatewayUrl: mainUrl, mcpGatewayUrl: mcpUrl });
      const { access_token } = (await control("POST", "/__control/token", {})) as { access_token: string };
      storeSessionToken(access_token);
    },
    async requests(pathPrefix) {
      const query = pathPrefix ? `?path=${encodeURIComponent(pathPrefix)}` : "";
      return ((await control("GET", "/__control/requests" + query)) as { requests: LoggedRequest[] }).requests;
    },
    async lastRequest(pathPrefix) {
      const all = await gateway.requests(pathPrefix);
      if (all.length === 0) throw new Error(`no request logged under ${pathPrefix ?? "/"}`);
      return all[all.length - 1];
    },
    async fault(fault) {
      await control("POST", "/__control/faults", fault);
    },
    async state<T>(key: string) {
      return (await control("GET", `/__control/state/${key}`)) as T;
    },
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await exited;
    },
  };
  return gateway;
}

/** A logged request's header value, by case-insensitive name. */
export function headerOf(request: LoggedRequest, name: string): string | undefined {
  return request.headers.find(([n]) => n.toLowerCase() === name.toLowerCase())?.[1];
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
