// Starts the stand-in cloud gateway as a child process for tests that talk to it over real HTTP.
import { spawn, type ChildProcess } from "node:child_process";
import { resolve } from "node:path";
import { afterAll, beforeAll, beforeEach } from "vitest";
import { updateDaemonConfig } from "../lib/settings/daemonConfig";
import { storeSessionToken } from "../lib/settings/sessionToken";

// Vitest runs from web/; the stand-ins live beside it under tools/.
const MAIN = resolve(process.cwd(), "../tools/standin/gateway/main.mjs");

export interface StandinGateway {
  /** The main gateway's origin, e.g. http://127.0.0.1:41234. */
  url: string;
  mcpUrl: string;
  /** POST to the test-only control path; answers the parsed JSON. */
  control<T = unknown>(path: string, body?: unknown, method?: string): Promise<T>;
  /** Requests the gateway received, optionally only those whose path begins with `prefix`. */
  requests(prefix?: string): Promise<LoggedRequest[]>;
  /** A session token for the demo user. */
  token(): Promise<string>;
  stop(): Promise<void>;
}

export interface LoggedRequest {
  method: string;
  path: string;
  headers: [string, string][] | Record<string, string>;
  body: string;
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
  return {
    url,
    mcpUrl,
    control,
    async requests(prefix) {
      const query = prefix ? "?path=" + encodeURIComponent(prefix) : "";
      return (await control<{ requests: LoggedRequest[] }>("requests" + query, undefined, "GET")).requests;
    },
    async token() {
      return (await control<{ access_token: string }>("token")).access_token;
    },
    stop() {
      return new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once("exit", () => resolve());
        child.kill("SIGTERM");
      });
    },
  };
}

/** The value of one header of a logged request, whatever case the client wrote it in. */
export function headerOf(request: LoggedRequest, name: string): string | undefined {
  const pairs = Array.isArray(request.headers) ? request.headers : Object.entries(request.headers);
  return pairs.find(([k]) => k.toLowerCase() === name.toLowerCase())?.[1];
}

export interface StandinSession {
  gateway: StandinGateway;
  /** The demo user's session token, stored in the settings for this test. */
  token: string;
}

/**
 * Registers the hooks of a test file that talks to the stand-in gateway as the signed-in demo user: one
 * gateway for the file and, before each test, fresh demo data, cleared local storage, the settings
 * pointed at `gatewayUrl` of the gateway (its own origin unless given) and a fresh session token.
 * The returned function gives the running gateway and the token.
 */
export function useStandinSession(
  gatewayUrl: (gateway: StandinGateway) => string = (gateway) => gateway.url,
): () => StandinSession {
  let session: StandinSession | undefined;
  let gateway: StandinGateway | undefined;
  beforeAll(async () => {
    gateway = await startStandinGateway();
  });
  afterAll(() => gateway?.stop());
  beforeEach(async () => {
    await gateway!.control("reset");
    localStorage.clear();
    const token = await gateway!.token();
    updateDaemonConfig({ gatewayUrl: gatewayUrl(gateway!) });
    storeSessionToken(token);
    session = { gateway: gateway!, token };
  });
  return () => session!;
}
