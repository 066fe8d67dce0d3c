// The stand-in agent daemon in the test's own process, configured as the application configures a daemon
// (the agent configuration's daemon section), for tests that talk to it through `fetch` and `WebSocket`:
// its own routes and socket handling answer (see lib/standins/), with no server process.
import { createDaemonApp, upgradeRefusal } from "../../../../tools/standin/daemon/app.mjs";
import { daemonSettings } from "../../../../tools/standin/daemon/config.mjs";
import { serveInProcess } from "../standins/inProcessHttp.testkit";
import { serveSocketsInProcess } from "../standins/inProcessSocket.testkit";

export interface StandinDaemon {
  port: number;
  /** The daemon's WebSocket address, as the native side reports it. */
  url: string;
  token: string;
  /** A request to the test-only control path; answers the parsed JSON. */
  control<T = unknown>(path: string, body?: unknown): Promise<T>;
  /** Ends the daemon as a killed process ends: its sockets drop and its port refuses connections. */
  stop(): Promise<void>;
}

// Loopback ports no server listens on: every request to them is answered in process.
let nextPort = 2000;

/**
 * `daemon` holds the configuration's daemon section beside the port and token (e.g. shell_exec_policy).
 * A `port` given again after its daemon stopped is a restart on the same port.
 */
export function startStandinDaemon({
  token = "standin-token-42",
  port = nextPort++,
  daemon = {},
}: { token?: string; port?: number; daemon?: object } = {}): Promise<StandinDaemon> {
  const settings = daemonSettings({ daemon: { port, auth_token: token, ...daemon } }, "the test's daemon");
  // Streamed events at once, as the tests start the daemon.
  const app = createDaemonApp({ ...settings, stepMs: 0 });
  const origin = `http://127.0.0.1:${port}`;
  const unserve = [
    serveInProcess(origin, app.handle),
    serveSocketsInProcess(origin, { refusal: upgradeRefusal, accept: app.accept }),
  ];
  let stopped = false;
  return Promise.resolve({
    port,
    url: `ws://127.0.0.1:${port}/ws`,
    token,
    async control<T>(path: string, body?: unknown): Promise<T> {
      const res = await fetch(`${origin}/__control/${path}`, {
        method: body === undefined ? "GET" : "POST",
        headers: body === undefined ? {} : { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (!res.ok) throw new Error(`control ${path}: ${res.status} ${await res.text()}`);
      return (await res.json()) as T;
    },
    async stop() {
      if (stopped) return;
      stopped = true;
      app.end();
      for (const stop of unserve) stop();
    },
  });
}
