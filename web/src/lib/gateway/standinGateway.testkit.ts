// Starts the stand-in cloud gateway as a child process for tests that talk to it over real HTTP, and
// signs the settings record in to it.
import { spawn, type ChildProcess } from "node:child_process";
import { resolve } from "node:path";
import { afterAll, beforeAll, beforeEach } from "vitest";
import { DAEMON_CONFIG_DEFAULTS, writeDaemonConfig } from "../settings/daemonConfig";
import { storeSessionToken } from "../settings/sessionToken";

// Vitest runs from web/; the stand-ins live beside it under tools/.
const MAIN = resolve(process.cwd(), "../tools/standin/gateway/main.mjs");

export interface LoggedRequest {
  seq: number;
  gateway: "main" | "mcp";
  method: string;
  path: string;
  /** As received, names in the client's own case. */
  headers: [string, string][];
  body: string;
}

export interface StandinGateway {
  /** The main gateway's origin, e.g. http://127.0.0.1:41234. */
  url: string;
  mcpUrl: string;
  /** The demo user's token that the last `signIn` stored. */
  sessionToken: string;
  /** Calls the test-only control path; answers the parsed JSON. */
  control<T = unknown>(path: string, body?: unknown, method?: string): Promise<T>;
  /** Requests the gateway received, optionally only those whose path begins with `prefix`. */
  requests(prefix?: string): Promise<LoggedRequest[]>;
  lastRequest(prefix?: string): Promise<LoggedRequest>;
  /** Makes matching requests fail (see tools/standin/README.md). */
  fault(fault: Record<string, unknown>): Promise<void>;
  state<T = unknown>(key: string): Promise<T>;
  /** A fresh session token for the demo user. */
  token(): Promise<string>;
  /**
   * Fresh demo data and request log, cleared local storage, the settings record pointed at the gateway
   * (`gatewayUrl` as given, the gateway's own origin by default) and a fresh token stored.
   */
  signIn(gatewayUrl?: string): Promise<void>;
  stop(): Promise<void>;
}

/** Starts on free ports (port 0) and resolves once the gateway prints the addresses it listens on. */
export function startStandinGateway(): Promise<StandinGateway> {
  const child: ChildProcess = spawn(process.execPath, [MAIN, "--port", "0", "--mcp-port", "0"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  return new Promise((resolve, reject) => {
    let out = "";
    let err = "";
    child.stderr!.on("data", (d) => (err += String(d)));
    child.once("exit", (code) => reject(new Error(`stand-in gateway exited (${code}): ${err}`)));
    child.stdout!.on("data", (d) => {
      out += String(d);
      const m = /main (\S+) mcp (\S+)/.exec(out);
      if (!m) return;
      child.removeAllListeners("exit");
      resolve(handleOf(child, m[1], m[2]));
    });
  });
}

function handleOf(child: ChildProcess, url: string, mcpUrl: string): StandinGateway {
  async function control<T>(path: string, body?: unknown, method = "POST"): Promise<T> {
    const response = await fetch(url + "/__control/" + path, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`control ${path}: ${response.status} ${await response.text()}`);
    return (await response.json()) as T;
  }
  const gateway: StandinGateway = {
    url,
    mcpUrl,
    sessionToken: "",
    control,
    async requests(prefix) {
      const query = prefix ? "?path=" + encodeURIComponent(prefix) : "";
      return (await control<{ requests: LoggedRequest[] }>("requests" + query, undefined, "GET")).requests;
    },
    async lastRequest(prefix) {
      const all = await gateway.requests(prefix);
      if (all.length === 0) throw new Error(`no request logged under ${prefix ?? "/"}`);
      return all[all.length - 1];
    },
    async fault(fault) {
      await control("faults", fault);
    },
    state<T>(key: string) {
      return control<T>(`state/${key}`, undefined, "GET");
    },
    async token() {
      return (await control<{ access_token: string }>("token")).access_token;
    },
    async signIn(gatewayUrl = url) {
      await control("reset");
      localStorage.clear();
      writeDaemonConfig({ ...DAEMON_CONFIG_DEFAULTS, gatewayUrl, mcpGatewayUrl: mcpUrl });
      gateway.sessionToken = await gateway.token();
      storeSessionToken(gateway.sessionToken);
    },
    stop() {
      return new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once("exit", () => resolve());
        child.kill("SIGTERM");
      });
    },
  };
  return gateway;
}

/** The value of one header of a logged request, whatever case the client wrote it in. */
export function headerOf(request: LoggedRequest, name: string): string | undefined {
  return request.headers.find(([k]) => k.toLowerCase() === name.toLowerCase())?.[1];
}

/**
 * Registers the hooks of a test file that talks to the stand-in gateway as the signed-in demo user: one
 * gateway for the file and `signIn` before each test. The returned function gives the running gateway.
 */
export function withStandinGateway(
  settingsGatewayUrl: (gateway: StandinGateway) => string = (gateway) => gateway.url,
): () => StandinGateway {
  let gateway: StandinGateway | undefined;
  beforeAll(async () => {
    gateway = await startStandinGateway();
  });
  afterAll(() => gateway?.stop());
  beforeEach(() => gateway!.signIn(settingsGatewayUrl(gateway!)));
  return () => gateway!;
}
