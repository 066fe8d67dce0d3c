// Starts the stand-in agent daemon as the application starts a daemon (`serve --config PATH`, standard
// input an open pipe), on a free loopback port, for tests that talk to it over real HTTP and WebSocket.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

// Vitest runs from web/; the stand-ins live beside it under tools/.
const MAIN = resolve(process.cwd(), "../tools/standin/daemon/main.mjs");

export interface StandinDaemon {
  child: ChildProcess;
  port: number;
  /** The daemon's WebSocket address, as the native side reports it. */
  url: string;
  token: string;
  /** A request to the test-only control path; answers the parsed JSON. */
  control<T = unknown>(path: string, body?: unknown): Promise<T>;
  stop(): Promise<void>;
}

/** `daemon` holds the configuration's daemon section beside the port and token (e.g. shell_exec_policy). */
export function startStandinDaemon({
  token = "standin-token-42",
  port = 0,
  daemon = {},
}: { token?: string; port?: number; daemon?: object } = {}): Promise<StandinDaemon> {
  const config = join(mkdtempSync(join(tmpdir(), "standin-daemon-")), "agent.config.json");
  writeFileSync(config, JSON.stringify({ daemon: { host: "127.0.0.1", port, auth_token: token, ...daemon } }));
  const env: NodeJS.ProcessEnv = { ...process.env, ZUDODURE_STANDIN_STEP_MS: "0" };
  delete env.ZUDODURE_EXIT_WITH_PARENT_PID;
  const child = spawn(process.execPath, [MAIN, "serve", "--config", config], { env, stdio: ["pipe", "pipe", "pipe"] });
  return new Promise((resolveDaemon, reject) => {
    let out = "";
    child.once("exit", (code) => reject(new Error(`stand-in daemon exited (${code}) before listening: ${out}`)));
    child.stdout!.on("data", (d: Buffer) => {
      out += d.toString();
      const m = /listening on [\d.]+:(\d+)/.exec(out);
      if (m === null) return;
      child.removeAllListeners("exit");
      resolveDaemon(handleOf(child, Number(m[1]), token));
    });
  });
}

function handleOf(child: ChildProcess, port: number, token: string): StandinDaemon {
  return {
    child,
    port,
    url: `ws://127.0.0.1:${port}/ws`,
    token,
    async control<T>(path: string, body?: unknown): Promise<T> {
      const res = await fetch(`http://127.0.0.1:${port}/__control/${path}`, {
        method: body === undefined ? "GET" : "POST",
        headers: body === undefined ? {} : { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (!res.ok) throw new Error(`control ${path}: ${res.status} ${await res.text()}`);
      return (await res.json()) as T;
    },
    stop() {
      if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
      return new Promise((r) => {
        child.once("exit", () => r());
        child.kill("SIGKILL");
      });
    },
  };
}
