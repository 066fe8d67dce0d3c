// Helpers for the stand-in daemon's tests: an in-process daemon, a protocol client, and the real
// executable started as the application starts it.
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { test as nodeTest } from "node:test";
import WebSocket from "ws";
import { createDaemon } from "./server.mjs";

export const TOKEN = "test-token-0123";
export const MAIN = fileURLToPath(new URL("./main.mjs", import.meta.url));

export async function startDaemon(options = {}) {
  const made = createDaemon({ token: TOKEN, stepMs: 0, ...options });
  const { port } = await made.listen();
  return {
    ...made,
    port,
    base: `http://127.0.0.1:${port}`,
    wsUrl: `ws://127.0.0.1:${port}/ws`,
  };
}

/** A WebSocket client that records every event and lets a test wait for the one it needs. */
export function openClient(url, options = {}) {
  const ws = new WebSocket(url, options);
  const events = [];
  const waiters = [];
  let closed = null;
  const closedPromise = new Promise((resolve) => {
    ws.on("close", (code, reason) => {
      closed = { code, reason: reason.toString() };
      resolve(closed);
      for (const w of waiters.splice(0)) w.reject(new Error(`socket closed while waiting (${code})`));
    });
  });
  ws.on("message", (data) => {
    const event = JSON.parse(data.toString());
    events.push(event);
    for (const w of [...waiters]) {
      if (w.predicate(event)) {
        waiters.splice(waiters.indexOf(w), 1);
        w.resolve(event);
      }
    }
  });
  const client = {
    ws,
    events,
    closed: closedPromise,
    opened: new Promise((resolve, reject) => {
      ws.once("open", resolve);
      ws.once("error", reject);
      ws.once("unexpected-response", (_req, res) => reject(new Error(`upgrade refused: ${res.statusCode}`)));
    }),
    send: (value) => ws.send(typeof value === "string" ? value : JSON.stringify(value)),
    /** The first recorded or future event that matches; the limit is only for an event that never comes. */
    next(predicate, timeoutMs = 20000) {
      const seen = events.find(predicate);
      if (seen) return Promise.resolve(seen);
      if (closed) return Promise.reject(new Error("socket closed"));
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("timed out waiting for an event")), timeoutMs);
        waiters.push({
          predicate,
          resolve: (e) => {
            clearTimeout(timer);
            resolve(e);
          },
          reject: (e) => {
            clearTimeout(timer);
            reject(e);
          },
        });
      });
    },
    async authenticate(token = TOKEN) {
      await client.opened;
      client.send({ type: "connect", client_name: "zudodure-dashboard", client_version: "0.1.0" });
      client.send({ type: "auth", token });
    },
    /** Sends a chat request and answers the run's events up to and including its `done`. */
    async run(runId, message, sessionId = "s-1") {
      client.send({ type: "chat_request", session_id: sessionId, run_id: runId, message });
      await client.next((e) => e.type === "done" && e.run_id === runId);
      return client.runEvents(runId);
    },
    runEvents: (runId) => events.filter((e) => e.run_id === runId),
    close: () => ws.close(),
  };
  return client;
}

export async function connectedClient(url) {
  const client = openClient(url);
  await client.authenticate();
  await client.next((e) => e.type === "ack" && e.message === "authenticated");
  return client;
}

/** Event types in order, with runs of the same delta type folded into one. */
export function shape(events) {
  const out = [];
  for (const e of events) {
    if (e.type.endsWith("_delta") && out[out.length - 1] === e.type) continue;
    out.push(e.type);
  }
  return out;
}

export const joined = (events, type) =>
  events
    .filter((e) => e.type === type)
    .map((e) => e.delta)
    .join("");

export async function getJson(url, init) {
  const res = await fetch(url, init);
  const text = await res.text();
  let body;
  try {
    body = JSON.parse(text);
  } catch {
    body = text;
  }
  return { status: res.status, headers: res.headers, body };
}

export function writeConfig(daemon) {
  const dir = mkdtempSync(join(tmpdir(), "standin-daemon-"));
  const path = join(dir, "agent.config.json");
  writeFileSync(path, typeof daemon === "string" ? daemon : JSON.stringify({ daemon }, null, 2));
  return path;
}

/**
 * Starts main.mjs as the application does: `serve --config PATH`, standard input a pipe.
 * Answers the child, its exit promise and, once it listens, its port.
 */
export function spawnDaemon(args, { env = {}, stdin = "pipe" } = {}) {
  const childEnv = { ...process.env, ...env };
  if (env.ZUDODURE_EXIT_WITH_PARENT_PID === undefined) delete childEnv.ZUDODURE_EXIT_WITH_PARENT_PID;
  const child = spawn(process.execPath, [MAIN, ...args], {
    env: childEnv,
    stdio: [stdin, "pipe", "pipe"],
  });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (d) => (stdout += d));
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => resolve({ code, signal, stdout, stderr })),
  );
  const listening = new Promise((resolve, reject) => {
    child.stdout.on("data", () => {
      const m = /zudodure-daemon listening on ([\d.]+):(\d+)\n/.exec(stdout);
      if (m) resolve({ host: m[1], port: Number(m[2]) });
    });
    exited.then((r) => reject(new Error(`daemon exited before listening: ${r.code} ${r.stderr}`)));
  });
  listening.catch(() => {});
  return { child, exited, listening, output: () => ({ stdout, stderr }) };
}

/** Resolves true when the promise settles within the time, false otherwise. */
export function settlesWithin(promise, ms) {
  return Promise.race([promise.then(() => true), new Promise((r) => setTimeout(() => r(false), ms))]);
}

/**
 * Polls until `check()` answers true; throws naming `what` when it has not within `timeout`. A busy machine
 * makes a child late, not wrong, so a test waits on the state it needs rather than for a fixed pause.
 */
export async function until(check, what, { timeout = 30000, interval = 10 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what} after ${timeout} ms`);
    await new Promise((r) => setTimeout(r, interval));
  }
}

/**
 * A test with a time limit, so that a daemon fault that leaves a wait hanging fails instead of stalling the
 * suite; ample, as a loaded machine takes seconds to start each child Node.
 */
export function it(name, fn, timeout = 60000) {
  return nodeTest(name, { timeout }, fn);
}
