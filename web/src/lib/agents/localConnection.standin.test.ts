// @vitest-environment node
// The local connection against the stand-in daemon, configured as the application configures a daemon, in
// the test's own process; stopping it drops its sockets and refuses new ones, as a killed daemon's port does.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startStandinDaemon, type StandinDaemon } from "../daemon/standinDaemon.testkit";
import { BUILTIN_GATEWAY_URL } from "../gateway/origins";
import { ConnectionRegistry, useConnectionRegistry } from "./connectionRegistry";
import { getRuntime, useAgentRuntimeStore } from "./runtimeStore";
import type { ConnectionStatus } from "./runtimeTypes";

const TOKEN = "standin-token-42";
const AGENT = "local-agent-1";

const daemons: StandinDaemon[] = [];

async function startDaemon(port?: number): Promise<StandinDaemon> {
  const daemon = await startStandinDaemon({ token: TOKEN, port });
  daemons.push(daemon);
  return daemon;
}

const kill = (daemon: StandinDaemon) => daemon.stop();
const control = <T>(daemon: StandinDaemon, path: string) => daemon.control<T>(path);
const frameTexts = async (daemon: StandinDaemon) =>
  (await control<{ frames: { text: string }[] }>(daemon, "frames")).frames.map((f) => f.text);
const openSockets = async (daemon: StandinDaemon) =>
  (await control<{ connections: { open: number; authenticated: number } }>(daemon, "state")).connections;

async function waitFor(check: () => boolean, what: string, timeoutMs = 8000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

const rt = () => getRuntime(AGENT);
const agentParts = () => rt().messages.at(-1)!.parts;

function memoryStorage(): Storage {
  const items = new Map<string, string>();
  return {
    get length() {
      return items.size;
    },
    key: (i) => [...items.keys()][i] ?? null,
    getItem: (k) => items.get(k) ?? null,
    setItem: (k, v) => void items.set(k, String(v)),
    removeItem: (k) => void items.delete(k),
    clear: () => items.clear(),
  };
}

let daemon: StandinDaemon;

beforeAll(async () => {
  vi.stubGlobal("localStorage", memoryStorage());
  daemon = await startDaemon();
});
afterAll(async () => {
  vi.unstubAllGlobals();
  await Promise.all(daemons.map(kill));
});
beforeEach(() => {
  localStorage.clear();
  localStorage.setItem("zudodure-local-agent-id", AGENT);
  useAgentRuntimeStore.setState({ runtimes: {} });
});
afterEach(() => {
  ConnectionRegistry.removeConnection(AGENT);
});

async function connected(url = daemon.url) {
  const c = ConnectionRegistry.connectOrUpdate(AGENT, { url, token: TOKEN });
  await waitFor(() => rt().status === "connected", "the connection to authenticate");
  return c;
}

describe("against the stand-in daemon", () => {
  it("runs a chat with thinking and a tool call, sending exactly the frames it builds", async () => {
    const before = (await frameTexts(daemon)).length;
    const c = await connected();
    c.sendMessage("[scenario:tool] what is in my notes?");
    const run = rt().activeRunId!;
    await waitFor(() => rt().activeRunId === null, "the run to end");
    expect(rt().runPhase).toBe("idle");
    expect(agentParts()).toEqual([
      expect.objectContaining({ type: "thinking", content: "I should look at the notes file first.", done: true }),
      expect.objectContaining({
        type: "tool_call",
        toolName: "read_file",
        arguments: '{"path":"notes.md"}',
        result: "# Notes\n- buy milk\n- call Alex\n",
        done: true,
      }),
      { type: "text", content: "Your notes list two items: buy milk and call Alex." },
    ]);
    const gatewayUrl = JSON.stringify(BUILTIN_GATEWAY_URL);
    expect((await frameTexts(daemon)).slice(before)).toEqual([
      '{"type":"connect","client_name":"zudodure-dashboard","client_version":"0.1.0"}',
      `{"type":"auth","token":"${TOKEN}"}`,
      `{"type":"chat_request","session_id":"${c.getSessionId()}","run_id":"${run}","message":"[scenario:tool] what is in my notes?","gateway_url":${gatewayUrl},"agent_id":"${AGENT}"}`,
    ]);
  });

  it("waits for a shell approval and goes on once it is answered", async () => {
    const c = await connected();
    c.sendMessage("[scenario:shell] list my documents");
    const run = rt().activeRunId!;
    await waitFor(() => agentParts().some((p) => p.type === "shell_approval"), "the approval request");
    const card = agentParts().find((p) => p.type === "shell_approval")!;
    expect(card).toMatchObject({ command: "ls -la ~/Documents", status: "pending" });
    expect(rt()).toMatchObject({ activeRunId: run, runPhase: "tool" });
    c.sendShellApprovalResponse((card as { approvalId: string }).approvalId, run, true);
    await waitFor(() => rt().activeRunId === null, "the run to end");
    expect(agentParts().map((p) => p.type)).toEqual(["shell_approval", "tool_call", "text"]);
    expect(agentParts()[0]).toMatchObject({ status: "approved" });
    expect(agentParts()[1]).toMatchObject({ toolName: "terminal", done: true });
  });

  it("returns a task run's text without touching the chat", async () => {
    const c = await connected();
    const messages = rt().messages;
    await expect(c.runTask("daily", "sum up the week")).resolves.toEqual({
      success: true,
      output: "Task finished: sum up the week",
    });
    expect(rt().messages).toBe(messages);
  });

  it("shows error for a wrong token, then disconnected when the daemon closes", async () => {
    const seen: ConnectionStatus[] = [];
    const unsubscribe = useAgentRuntimeStore.subscribe((s) => {
      const status = s.runtimes[AGENT]?.status;
      if (status !== undefined && status !== seen.at(-1)) seen.push(status);
    });
    ConnectionRegistry.connectOrUpdate(AGENT, { url: daemon.url, token: "wrong-token" });
    await waitFor(() => seen.includes("error") && seen.at(-1) === "disconnected", "the daemon to close the socket");
    unsubscribe();
    // The new runtime starts disconnected; "connected" is never shown.
    expect(seen).toEqual(["disconnected", "connecting", "error", "disconnected"]);
  });

  it("comes back with one socket after the daemon is killed and restarted on its port", async () => {
    const first = await startDaemon();
    await connected(first.url);
    await kill(first);
    await waitFor(() => rt().status === "disconnected", "the close to be noticed");
    const second = await startDaemon(first.port);
    await waitFor(() => rt().status === "connected", "the reconnect");
    await new Promise((r) => setTimeout(r, 2500));
    expect(await openSockets(second)).toEqual({ open: 1, authenticated: 1 });
    expect(rt().status).toBe("connected");
  });

  it("follows a restart on a new port with one socket, as the app does after restarting a daemon", async () => {
    const first = await startDaemon();
    await connected(first.url);
    await kill(first);
    await waitFor(() => rt().status === "disconnected", "the close to be noticed");
    const second = await startDaemon();
    const c = await connected(second.url);
    expect(useConnectionRegistry.getState().connections[AGENT]).toBe(c);
    // Past the first reconnect delay: the timer left by the old socket's close must not fire.
    await new Promise((r) => setTimeout(r, 2500));
    expect(await openSockets(second)).toEqual({ open: 1, authenticated: 1 });
    c.sendMessage("hello");
    await waitFor(() => rt().activeRunId === null, "the run to end");
    expect(agentParts().at(-1)).toEqual({ type: "text", content: "You said: hello" });
  });
});
