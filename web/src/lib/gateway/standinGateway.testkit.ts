// The stand-in cloud gateway in the test's own process, for tests that talk to it through `fetch`: its own
// routes answer (see inProcessHttp.testkit.ts), with no server process. Signs the settings record in to it.
import { afterAll, beforeAll, beforeEach } from "vitest";
import { createGatewayApp } from "../../../../tools/standin/gateway/app.mjs";
import { DAEMON_CONFIG_DEFAULTS, writeDaemonConfig } from "../settings/daemonConfig";
import { storeSessionToken } from "../settings/sessionToken";
import { serveInProcess } from "../standins/inProcessHttp.testkit";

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

// Loopback origins no server listens on: every request to them is answered in process. Each gateway gets
// ports of its own, so a test that starts a second one talks to that one only.
let nextPort = 1000;

/** Starts a fresh gateway (its demo data) on two origins of its own. */
export function startStandinGateway(): Promise<StandinGateway> {
  const { gw, handle, endStreams } = createGatewayApp();
  gw.urls.main = `http://127.0.0.1:${nextPort++}`;
  gw.urls.mcp = `http://127.0.0.1:${nextPort++}`;
  const unserve = [
    serveInProcess(gw.urls.main, (req, res) => handle("main", req, res)),
    serveInProcess(gw.urls.mcp, (req, res) => handle("mcp", req, res)),
  ];
  return Promise.resolve(
    handleOf(gw.urls.main, gw.urls.mcp, async () => {
      endStreams();
      for (const stop of unserve) stop();
    }),
  );
}

function handleOf(url: string, mcpUrl: string, stop: () => Promise<void>): StandinGateway {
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
    stop,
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
