import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DAEMON_CONFIG_KEY, LOCAL_AGENT_ID_KEY } from "../settings/keys";
import { agentStoppedNote } from "./agentStopped";
import { makeClientId } from "./clientId";
import {
  CONNECTION_LOST_NOTE,
  LocalAgentConnection,
  RESTART_DELAY_MS,
  RUN_AGENT_STOPPED,
  RUN_CONNECTION_LOST,
  RUN_RESUME_MS,
  TASK_DAEMON_RESTARTED,
} from "./localConnection";
import { RECONNECT_INITIAL_MS } from "./reconnectingSocket";
import { RUN_CONNECTION_CLOSED } from "./runDriver";
import { useModelStore } from "./modelStore";
import { usePairingStore } from "./pairingStore";
import { getRuntime, useAgentRuntimeStore } from "./runtimeStore";
import { FakeSocket, installFakeSocket } from "./fakeSocket.testkit";
import { chatSeed } from "./runtime.testkit";

const URL1 = "ws://127.0.0.1:40001/ws";
const URL2 = "ws://127.0.0.1:40002/ws";
let agentSeq = 0;
let agent = "";
let conns: LocalAgentConnection[] = [];

function make(url = URL1, token = "tok-1", agentId = agent): LocalAgentConnection {
  const c = new LocalAgentConnection(agentId, { url, token });
  conns.push(c);
  return c;
}

/** Streamed events reach the store once per frame: this lets the next frame come. */
const nextFrame = () => vi.advanceTimersToNextFrame();

/** The daemon sends the events; the page draws its next frame. */
function deliver(sock: FakeSocket, ...events: (object | string)[]) {
  for (const event of events) sock.receive(event);
  nextFrame();
}

/** A connection whose socket is open and authenticated, with the handshake frames cleared. */
function connected(): { c: LocalAgentConnection; sock: FakeSocket } {
  const c = make();
  c.connect();
  const sock = FakeSocket.latest();
  sock.open();
  deliver(sock, { type: "ack", message: "authenticated" });
  sock.sent = [];
  return { c, sock };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
  installFakeSocket();
  localStorage.clear();
  useAgentRuntimeStore.setState({ runtimes: {} });
  usePairingStore.setState({ pending: null });
  useModelStore.setState({ models: [], selectedModel: null, loading: false });
  agent = `agent-${++agentSeq}`;
  conns = [];
});
afterEach(() => {
  for (const c of conns) c.disconnect();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const rt = () => getRuntime(agent);

describe("makeClientId", () => {
  it("is the time in base 36 followed by the random fraction's base-36 digits", () => {
    vi.setSystemTime(1_700_000_000_000);
    vi.spyOn(Math, "random").mockReturnValue(0.5);
    expect(makeClientId()).toBe((1_700_000_000_000).toString(36) + "i");
  });
});

describe("connecting", () => {
  it("sends connect then auth on open and shows connected only on the ack", () => {
    const c = make(URL1, "secret");
    c.connect();
    expect(rt().status).toBe("connecting");
    const sock = FakeSocket.latest();
    expect(sock.url).toBe(URL1);
    sock.open();
    expect(sock.sent).toEqual([
      '{"type":"connect","client_name":"zudodure-dashboard","client_version":"0.1.0"}',
      '{"type":"auth","token":"secret"}',
    ]);
    expect(rt().status).toBe("connecting");
    deliver(sock, { type: "ack", message: "hello" });
    expect(rt().status).toBe("connecting");
    deliver(sock, { type: "ack", message: "authenticated" });
    expect(rt().status).toBe("connected");
  });

  it("drops malformed frames and stays up", () => {
    const { sock } = connected();
    deliver(sock, "not json", "[1,2]", "null", '{"no":"type"}', '{"type":"mystery"}');
    expect(rt().status).toBe("connected");
    expect(rt().messages).toEqual([]);
  });

  it("waits 2 s, then half as long again per failure up to 30 s, and starts over once a socket opens", () => {
    const c = make();
    c.connect();
    const waits = [2000, 3000, 4500, 6750, 10125, 15187.5, 22781.25, 30000, 30000];
    for (const wait of waits) {
      const before = FakeSocket.all.length;
      FakeSocket.latest().finishClose();
      expect(rt().status).toBe("disconnected");
      vi.advanceTimersByTime(wait - 1);
      expect(FakeSocket.all.length).toBe(before);
      vi.advanceTimersByTime(1);
      expect(FakeSocket.all.length).toBe(before + 1);
      expect(rt().status).toBe("connecting");
    }
    FakeSocket.latest().open();
    FakeSocket.latest().finishClose();
    vi.advanceTimersByTime(1999);
    const count = FakeSocket.all.length;
    vi.advanceTimersByTime(1);
    expect(FakeSocket.all.length).toBe(count + 1);
  });

  it("retries a URL that cannot be opened", () => {
    const c = make("not a url");
    c.connect();
    expect(FakeSocket.all).toHaveLength(0);
    c.updateConfig({ url: URL1, token: "t" });
    vi.advanceTimersByTime(300);
    expect(FakeSocket.all).toHaveLength(1);
  });

  it("shows error on unauthorized, disconnected on the close that follows, and keeps retrying", () => {
    const c = make(URL1, "wrong");
    c.connect();
    const sock = FakeSocket.latest();
    sock.open();
    deliver(sock, { type: "error", code: "unauthorized", message: "unauthorized" });
    expect(rt().status).toBe("error");
    sock.finishClose();
    expect(rt().status).toBe("disconnected");
    vi.advanceTimersByTime(2000);
    expect(FakeSocket.all).toHaveLength(2);
  });

  it("shows error on a socket error, then disconnected on close", () => {
    make().connect();
    FakeSocket.latest().fail();
    expect(rt().status).toBe("error");
    FakeSocket.latest().finishClose();
    expect(rt().status).toBe("disconnected");
  });
});

describe("restarts and stopping", () => {
  it("ends with one socket after a daemon restart, whatever the old socket does later", () => {
    const { c, sock: old } = connected();
    // The daemon dies: the close schedules a reconnect; then the app restarts the daemon on a new port.
    old.finishClose();
    c.updateConfig({ url: URL2, token: "tok-2" });
    expect(rt().status).toBe("disconnected");
    vi.advanceTimersByTime(300);
    const next = FakeSocket.latest();
    expect(next.url).toBe(URL2);
    next.open();
    expect(next.sent[1]).toBe('{"type":"auth","token":"tok-2"}');
    deliver(next, { type: "ack", message: "authenticated" });
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.all).toHaveLength(2);
    expect(FakeSocket.live()).toEqual([next]);
    expect(rt().status).toBe("connected");
  });

  it("ignores every event of a superseded socket", () => {
    const { c, sock: old } = connected();
    c.updateConfig({ url: URL2, token: "tok-2" });
    expect(old.closeCalled).toBe(true);
    vi.advanceTimersByTime(300);
    const next = FakeSocket.latest();
    next.open();
    deliver(next, { type: "ack", message: "authenticated" });
    deliver(old, { type: "error", code: "unauthorized" });
    old.fail();
    old.finishClose();
    expect(rt().status).toBe("connected");
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.all).toHaveLength(2);
  });

  it("closes the previous socket when connect is called again", () => {
    const c = make();
    c.connect();
    const first = FakeSocket.latest();
    c.connect();
    expect(first.closeCalled).toBe(true);
    expect(FakeSocket.live()).toEqual([FakeSocket.latest()]);
  });

  it.each([
    [
      "disconnect during a pending reconnect",
      (c: LocalAgentConnection) => {
        FakeSocket.latest().finishClose();
        c.disconnect();
      },
    ],
    [
      "disconnect during updateConfig's delay",
      (c: LocalAgentConnection) => {
        c.updateConfig({ url: URL2, token: "t" });
        c.disconnect();
      },
    ],
    [
      "a second updateConfig replaces the first",
      (c: LocalAgentConnection) => {
        c.updateConfig({ url: URL2, token: "t" });
        c.updateConfig({ url: URL2, token: "t" });
        vi.advanceTimersByTime(300);
        c.disconnect();
      },
    ],
  ])("never reconnects after %s", (_name, act) => {
    const c = make();
    c.connect();
    act(c);
    const count = FakeSocket.all.length;
    vi.advanceTimersByTime(120_000);
    expect(FakeSocket.all.length).toBe(count);
    expect(rt().status).toBe("disconnected");
    expect(FakeSocket.live()).toEqual([]);
  });
});

describe("outgoing messages", () => {
  beforeEach(() => {
    vi.spyOn(Math, "random").mockReturnValue(0.25);
  });
  // Every id made with the clock and the random source pinned.
  const id = () => Date.now().toString(36) + "9";

  it("writes every key of chat_request in order when all are known", () => {
    localStorage.setItem(DAEMON_CONFIG_KEY, JSON.stringify({ gatewayJwt: "jwt-1", gatewayUrl: "https://gw.test" }));
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "device-agent");
    useModelStore.setState({ selectedModel: "m-1" });
    const { c, sock } = connected();
    c.sendMessage('hi "there"');
    expect(sock.sent).toEqual([
      `{"type":"chat_request","session_id":"${c.getSessionId()}","run_id":"${id()}","message":"hi \\"there\\"","model_override":"m-1","gateway_jwt":"jwt-1","gateway_url":"https://gw.test","agent_id":"device-agent"}`,
    ]);
  });

  it("leaves out model, token, gateway and agent id when there are none", () => {
    localStorage.setItem(DAEMON_CONFIG_KEY, JSON.stringify({ gatewayUrl: "" }));
    const { c, sock } = connected();
    c.sendMessage("x");
    expect(sock.sent).toEqual([
      `{"type":"chat_request","session_id":"${c.getSessionId()}","run_id":"${id()}","message":"x"}`,
    ]);
  });

  it.each([
    ["text alone", "hi", [], "hi"],
    [
      "text and two paths",
      "Summarise",
      [{ path: "/a/1.txt" }, { path: "/b/2.txt" }],
      "Summarise\n\nAttached files (read with your file tools as needed):\n- /a/1.txt\n- /b/2.txt",
    ],
    [
      "one path, no text",
      "",
      [{ path: "/a/1.txt" }],
      "Attached file (read with your file tools as needed):\n- /a/1.txt",
    ],
    [
      "uploads, which the daemon cannot reach",
      "look",
      [{ file_id: "f", filename: "a", content_type: "x", size: 1 }],
      "look",
    ],
  ] as const)("%s: the attached paths are listed in the message", (_name, text, attachments, message) => {
    const { c, sock } = connected();
    c.sendMessage(text, attachments);
    expect(sock.frames()[0].message).toBe(message);
    expect(rt().messages[0].parts).toEqual([{ type: "text", content: message }]);
  });

  it("sends nothing without text or paths", () => {
    const { c, sock } = connected();
    c.sendMessage("", [{ file_id: "f", filename: "a", content_type: "x", size: 1 }]);
    expect(sock.sent).toEqual([]);
    expect(rt().messages).toEqual([]);
  });

  it("sends the device's local agent id from every connection", () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "device-agent");
    const a = connected();
    agent = "other-agent";
    const b = connected();
    a.c.sendMessage("1");
    b.c.sendMessage("2");
    expect(a.sock.frames()[0].agent_id).toBe("device-agent");
    expect(b.sock.frames()[0].agent_id).toBe("device-agent");
  });

  it.each([
    [
      "cancel",
      (c: LocalAgentConnection) => c.sendCancel(),
      (s: string) => `{"type":"cancel","session_id":"${s}","run_id":"${id()}"}`,
    ],
    [
      "shell approval",
      (c: LocalAgentConnection) => c.sendShellApprovalResponse("ap1", id(), true),
      (s: string) =>
        `{"type":"shell_approval_response","session_id":"${s}","run_id":"${id()}","approval_id":"ap1","approved":true}`,
    ],
    [
      "fs approval, remember by default false",
      (c: LocalAgentConnection) => c.sendFsApprovalResponse("ap2", id(), false),
      (s: string) =>
        `{"type":"fs_approval_response","session_id":"${s}","run_id":"${id()}","approval_id":"ap2","approved":false,"remember":false}`,
    ],
    [
      "fs approval, remembered",
      (c: LocalAgentConnection) => c.sendFsApprovalResponse("ap2", id(), true, true),
      (s: string) =>
        `{"type":"fs_approval_response","session_id":"${s}","run_id":"${id()}","approval_id":"ap2","approved":true,"remember":true}`,
    ],
    [
      "ext pairing",
      (c: LocalAgentConnection) => c.sendExtPairingResponse("p1", true),
      () => '{"type":"ext_pairing_response","pairing_id":"p1","approved":true}',
    ],
    [
      "skill suggestion",
      (c: LocalAgentConnection) => c.sendSkillSuggestionResponse("sg1", false),
      () => '{"type":"skill_suggestion_response","suggestion_id":"sg1","accepted":false}',
    ],
  ])("%s during a run", (_name, act, expected) => {
    const { c, sock } = connected();
    c.sendMessage("go");
    act(c);
    expect(sock.sent.at(-1)).toBe(expected(c.getSessionId()));
  });

  it("sends a task run in its own session, without model_override", () => {
    localStorage.setItem(DAEMON_CONFIG_KEY, JSON.stringify({ gatewayJwt: "j", gatewayUrl: "https://gw.test" }));
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "dev");
    useModelStore.setState({ selectedModel: "m-1" });
    const { c, sock } = connected();
    void c.runTask("daily", "sum up");
    expect(sock.sent).toEqual([
      `{"type":"chat_request","session_id":"task-daily","run_id":"task-daily-${id()}","message":"sum up","gateway_jwt":"j","gateway_url":"https://gw.test","agent_id":"dev"}`,
    ]);
  });

  it.each([
    ["sendMessage", (c: LocalAgentConnection) => c.sendMessage("x")],
    ["shell answer", (c: LocalAgentConnection) => c.sendShellApprovalResponse("ap", "r", true)],
    ["fs answer", (c: LocalAgentConnection) => c.sendFsApprovalResponse("ap", "r", true)],
    ["pairing answer", (c: LocalAgentConnection) => c.sendExtPairingResponse("p", true)],
    ["skill answer", (c: LocalAgentConnection) => c.sendSkillSuggestionResponse("s", true)],
  ])("%s does nothing while the socket is not open", (_name, act) => {
    const c = make();
    c.connect();
    const sock = FakeSocket.latest();
    chatSeed.addAgentMessage(agent, "m", "r");
    chatSeed.set(agent, { activeRunId: "r" });
    chatSeed.addShellApproval(agent, "r", "ap", "ls", "?");
    usePairingStore.getState().request({ pairingId: "p", respond: () => {} });
    const before = useAgentRuntimeStore.getState().runtimes;
    act(c);
    expect(sock.sent).toEqual([]);
    expect(useAgentRuntimeStore.getState().runtimes).toBe(before);
    expect(usePairingStore.getState().pending?.pairingId).toBe("p");
  });
});

describe("a chat run", () => {
  function start() {
    const { c, sock } = connected();
    c.sendMessage("hello");
    const run = rt().activeRunId!;
    return { c, sock, run };
  }

  it("adds the user's message and an empty answer, and marks the run active", () => {
    const { run } = start();
    expect(rt()).toMatchObject({ activeRunId: run, runPhase: "thinking", lastTokenAt: Date.now() });
    expect(rt().messages.map((m) => [m.role, m.runId, m.parts])).toEqual([
      ["user", undefined, [{ type: "text", content: "hello" }]],
      ["agent", run, []],
    ]);
  });

  it("applies every event that arrived since the last frame in one store update", () => {
    const { sock, run } = start();
    const updates = vi.fn();
    const stop = useAgentRuntimeStore.subscribe(updates);
    for (let i = 0; i < 50; i++) sock.receive({ type: "text_delta", run_id: run, delta: `w${i} ` });
    sock.receive({ type: "token_usage", prompt_tokens: 3, completion_tokens: 4, total_tokens: 7, context_window: 9 });
    expect(updates).not.toHaveBeenCalled();
    nextFrame();
    stop();
    expect(updates).toHaveBeenCalledTimes(1);
    expect(rt().messages[1].parts).toEqual([
      { type: "text", content: Array.from({ length: 50 }, (_, i) => `w${i} `).join("") },
    ]);
    expect(rt()).toMatchObject({ runPhase: "responding", lastTokenAt: Date.now(), tokenUsage: { contextWindow: 9 } });
  });

  it("streams thinking, a tool call and text, and closes every open part on done", () => {
    const { sock, run } = start();
    deliver(
      sock,
      { type: "thinking_delta", run_id: run, delta: "Let me look." },
      { type: "thinking_done", run_id: run },
      { type: "tool_start", run_id: run, tool_name: "list", arguments: {} },
      { type: "text_delta", run_id: run, delta: "Done" },
    );
    expect(rt().runPhase).toBe("responding");
    deliver(sock, { type: "done", run_id: run, output_text: "" });
    expect(rt()).toMatchObject({ activeRunId: null, runPhase: "idle" });
    expect(rt().messages[1].parts.map((p) => [p.type, "done" in p ? p.done : undefined])).toEqual([
      ["thinking", true],
      ["tool_call", true],
      ["text", undefined],
    ]);
  });

  it("a late done or delta of an older run leaves the active run alone", () => {
    const { c, sock, run: old } = start();
    c.sendCancel();
    c.sendMessage("again");
    const run = rt().activeRunId!;
    deliver(sock, { type: "text_delta", run_id: run, delta: "working" });
    const clock = rt().lastTokenAt;
    vi.advanceTimersByTime(1000);
    deliver(
      sock,
      { type: "text_delta", run_id: old, delta: " late" },
      { type: "done", run_id: old, output_text: "old answer" },
    );
    expect(rt()).toMatchObject({ activeRunId: run, runPhase: "responding", lastTokenAt: clock });
    expect(rt().messages[1].parts).toEqual([{ type: "text", content: "old answer" }]);
    expect(rt().messages[3].parts).toEqual([{ type: "text", content: "working" }]);
  });

  it("an error of a run no longer in progress neither ends the active run nor keeps the old run's done out", () => {
    const { c, sock, run: old } = start();
    c.sendCancel();
    c.sendMessage("again");
    const run = rt().activeRunId!;
    deliver(
      sock,
      { type: "error", run_id: old, message: "late failure" },
      { type: "done", run_id: old, output_text: "old answer" },
    );
    expect(rt()).toMatchObject({ activeRunId: run, runPhase: "thinking" });
    expect(rt().messages[1].parts).toEqual([{ type: "text", content: "old answer" }]);
    deliver(sock, { type: "done", run_id: run, output_text: "new answer" });
    expect(rt().messages[3].parts).toEqual([{ type: "text", content: "new answer" }]);
  });

  it("cancel sends, applies what arrived first, closes open parts, keeps the text and ends the run at once", () => {
    const { c, sock, run } = start();
    deliver(sock, { type: "thinking_delta", run_id: run, delta: "hm" });
    vi.advanceTimersByTime(10);
    // Arrived, but its frame has not come yet when the user presses Stop.
    sock.receive({ type: "text_delta", run_id: run, delta: "part" });
    c.sendCancel();
    expect(sock.frames().at(-1)).toEqual({ type: "cancel", session_id: c.getSessionId(), run_id: run });
    expect(rt()).toMatchObject({ activeRunId: null, runPhase: "idle" });
    expect(rt().messages[1].parts).toEqual([
      { type: "thinking", content: "hm", done: true, startedAt: expect.any(Number), duration: expect.any(Number) },
      { type: "text", content: "part" },
    ]);
    c.sendCancel();
    expect(sock.sent).toHaveLength(2);
  });

  it("Stop ends the run at once when the daemon's socket has closed", () => {
    const { c, sock, run } = start();
    deliver(sock, { type: "tool_start", run_id: run, tool_name: "terminal" });
    sock.finishClose();
    expect(rt()).toMatchObject({ status: "disconnected", activeRunId: run });
    c.sendCancel();
    expect(rt()).toMatchObject({ activeRunId: null, runPhase: "idle" });
    expect(rt().messages[1].parts[0]).toMatchObject({ type: "tool_call", done: true });
    expect(sock.frames().some((f) => f.type === "cancel")).toBe(false);
  });

  it("an error of the active run ends it with a failure line that its later events do not touch", () => {
    const { sock, run } = start();
    deliver(
      sock,
      { type: "text_delta", run_id: run, delta: "partial" },
      { type: "error", run_id: run, message: "model overloaded" },
    );
    expect(rt()).toMatchObject({ activeRunId: null, runPhase: "idle" });
    deliver(
      sock,
      { type: "text_delta", run_id: run, delta: " more" },
      { type: "done", run_id: run, output_text: "partial" },
    );
    expect(rt().messages[1].parts).toEqual([{ type: "text", content: "partial\n\n⚠ model overloaded" }]);
  });

  it("shows approvals and records the answers of the run in progress", () => {
    const { c, sock, run } = start();
    deliver(
      sock,
      { type: "shell_approval_request", run_id: run, approval_id: "ap1", command: "rm x", message: "Run?" },
      { type: "fs_approval_request", run_id: run, approval_id: "ap2", operation: "write", path: "/x", message: "?" },
    );
    expect(rt().runPhase).toBe("tool");
    c.sendShellApprovalResponse("ap1", run, true);
    c.sendFsApprovalResponse("ap2", run, false);
    expect(rt().messages[1].parts.map((p) => (p as { status: string }).status)).toEqual(["approved", "denied"]);
    expect(sock.frames().map((f) => f.type)).toEqual([
      "chat_request",
      "shell_approval_response",
      "fs_approval_response",
    ]);
  });

  it.each([
    ["after Stop", (c: LocalAgentConnection) => c.sendCancel()],
    ["after the watchdog gave up", () => chatSeed.set(agent, { activeRunId: null })],
    [
      "after the run's done",
      (_c: LocalAgentConnection, sock: FakeSocket, run: string) => deliver(sock, { type: "done", run_id: run }),
    ],
  ])("an approval can no longer be answered %s", (_name, end) => {
    const { c, sock, run } = start();
    deliver(sock, { type: "shell_approval_request", run_id: run, approval_id: "ap1", command: "ls" });
    end(c, sock, run);
    const sent = sock.sent.length;
    c.sendShellApprovalResponse("ap1", run, true);
    c.sendFsApprovalResponse("ap1", run, true);
    expect(sock.sent.length).toBe(sent);
    expect(rt().messages[1].parts[0]).toMatchObject({ status: "pending" });
  });

  it("a skill suggestion is answered through the socket and marked", () => {
    const { c, sock, run } = start();
    deliver(sock, {
      type: "skill_suggestion",
      run_id: run,
      suggestion_id: "s1",
      name: "n",
      description: "d",
      instructions: "i",
    });
    c.sendSkillSuggestionResponse("s1", true);
    expect(rt().messages[1].parts[0]).toMatchObject({ status: "accepted" });
    expect(sock.frames().at(-1)).toEqual({ type: "skill_suggestion_response", suggestion_id: "s1", accepted: true });
  });
});

describe("task runs", () => {
  it.each([
    [
      "done with output text",
      [
        { type: "text_delta", delta: "a" },
        { type: "done", output_text: "final" },
      ],
      { success: true, output: "final" },
    ],
    [
      "done with empty output: deltas joined",
      [
        { type: "text_delta", delta: "a" },
        { type: "text_delta", delta: "b" },
        { type: "done", output_text: "" },
      ],
      { success: true, output: "ab" },
    ],
    ["error with a message", [{ type: "error", message: "boom" }], { success: false, error: "boom" }],
    ["error without one", [{ type: "error" }], { success: false, error: "run error" }],
  ])("%s", async (_name, events, expected) => {
    const { c, sock } = connected();
    const result = c.runTask("k", "p");
    const run = sock.frames()[0].run_id as string;
    const before = useAgentRuntimeStore.getState().runtimes;
    deliver(
      sock,
      { type: "shell_approval_request", run_id: run, approval_id: "a", command: "c", message: "m" },
      { type: "thinking_delta", run_id: run, delta: "x" },
      ...events.map((ev) => ({ ...ev, run_id: run })),
    );
    await expect(result).resolves.toEqual(expected);
    // Nothing of a task run reaches the chat, not even an event that comes after its end.
    deliver(sock, { type: "shell_approval_request", run_id: run, approval_id: "late", command: "c" });
    expect(useAgentRuntimeStore.getState().runtimes).toBe(before);
  });

  it("denies a task run's approval requests at once, in the task's session, and the run goes on", async () => {
    const { c, sock } = connected();
    const result = c.runTask("daily", "p");
    const run = sock.frames()[0].run_id as string;
    deliver(
      sock,
      { type: "shell_approval_request", run_id: run, approval_id: "s1", command: "rm -rf /" },
      { type: "fs_approval_request", run_id: run, approval_id: "f1", path: "/etc" },
      { type: "shell_approval_request", run_id: run, command: "no id" },
    );
    expect(sock.frames().slice(1)).toEqual([
      { type: "shell_approval_response", session_id: "task-daily", run_id: run, approval_id: "s1", approved: false },
      {
        type: "fs_approval_response",
        session_id: "task-daily",
        run_id: run,
        approval_id: "f1",
        approved: false,
        remember: false,
      },
    ]);
    deliver(sock, { type: "done", run_id: run, output_text: "did it without the shell" });
    await expect(result).resolves.toEqual({ success: true, output: "did it without the shell" });
  });

  it("answers daemon not connected without a socket", async () => {
    await expect(make().runTask("k", "p")).resolves.toEqual({ success: false, error: "daemon not connected" });
  });
});

/** Each message of the chat as one text (a part that is not text by its type). */
const texts = () => rt().messages.map((m) => m.parts.map((p) => (p.type === "text" ? p.content : p.type)).join(""));

/** A chat run that has streamed "partial", and a task run beside it. */
function streaming() {
  const { c, sock } = connected();
  c.sendMessage("hello");
  const run = rt().activeRunId!;
  deliver(sock, { type: "text_delta", run_id: run, delta: "partial" });
  const task = vi.fn();
  void c.runTask("k", "p").then(task);
  const taskRun = sock.frames().at(-1)!.run_id as string;
  return { c, sock, run, task, taskRun };
}

/** The reconnect after the first failure, answered by the daemon. */
function reconnect(waitMs = RECONNECT_INITIAL_MS): FakeSocket {
  vi.advanceTimersByTime(waitMs);
  const next = FakeSocket.latest();
  next.open();
  deliver(next, { type: "ack", message: "authenticated" });
  return next;
}

describe("runs whose socket goes away", () => {
  const lostLine = `\n\n⚠ ${RUN_CONNECTION_LOST}`;

  it("says so in the chat at once, and a run that sends nothing more ends within seconds, what arrived kept", async () => {
    const { sock, run, task } = streaming();
    sock.finishClose();
    expect(texts()).toEqual(["hello", "partial", CONNECTION_LOST_NOTE]);
    expect(rt().activeRunId).toBe(run);
    await vi.advanceTimersByTimeAsync(RUN_RESUME_MS - 1);
    expect(rt().activeRunId).toBe(run);
    expect(task).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(rt()).toMatchObject({ activeRunId: null, runPhase: "idle" });
    expect(texts()[1]).toBe("partial" + lostLine);
    expect(task).toHaveBeenCalledWith({ success: false, error: RUN_CONNECTION_LOST });
  });

  it("a run whose events continue once the connection is back goes on to its normal end", async () => {
    const { sock, run, task, taskRun } = streaming();
    sock.finishClose();
    const next = reconnect();
    deliver(
      next,
      { type: "text_delta", run_id: run, delta: " and the rest" },
      { type: "text_delta", run_id: taskRun, delta: "task output" },
    );
    await vi.advanceTimersByTimeAsync(10 * RUN_RESUME_MS);
    expect(rt().activeRunId).toBe(run);
    deliver(next, { type: "done", run_id: run, output_text: "" }, { type: "done", run_id: taskRun, output_text: "" });
    await vi.advanceTimersByTimeAsync(0);
    expect(texts()[1]).toBe("partial and the rest");
    expect(rt().activeRunId).toBeNull();
    expect(task).toHaveBeenCalledWith({ success: true, output: "task output" });
  });

  it("gives runs their time afresh once the daemon has taken the token again", () => {
    const { sock, run } = streaming();
    sock.finishClose();
    // Back just before the first wait is over (answering takes a frame).
    reconnect(RUN_RESUME_MS - 100);
    vi.advanceTimersByTime(RUN_RESUME_MS - 100);
    expect(rt().activeRunId).toBe(run);
    vi.advanceTimersByTime(100);
    expect(rt().activeRunId).toBeNull();
  });

  it("failed attempts to come back do not put the end off", () => {
    const { sock } = streaming();
    sock.finishClose();
    vi.advanceTimersByTime(RECONNECT_INITIAL_MS);
    FakeSocket.latest().finishClose();
    vi.advanceTimersByTime(RUN_RESUME_MS - RECONNECT_INITIAL_MS);
    expect(rt().activeRunId).toBeNull();
    expect(texts().filter((t) => t === CONNECTION_LOST_NOTE)).toHaveLength(1);
  });

  it("a daemon restart (a new address) ends the task runs at once with the reason; the chat run waits", async () => {
    const { c, run, task } = streaming();
    c.updateConfig({ url: URL2, token: "tok-2" });
    await vi.advanceTimersByTimeAsync(0);
    expect(task).toHaveBeenCalledWith({ success: false, error: TASK_DAEMON_RESTARTED });
    expect(rt().activeRunId).toBe(run);
    expect(texts().at(-1)).toBe(CONNECTION_LOST_NOTE);
  });

  it("the browser switch's restart (the socket gone, then the same address) ends the task runs at once", async () => {
    const { c, sock, task } = streaming();
    sock.finishClose();
    c.updateConfig({ url: URL1, token: "tok-1" });
    await vi.advanceTimersByTimeAsync(0);
    expect(task).toHaveBeenCalledWith({ success: false, error: TASK_DAEMON_RESTARTED });
  });

  it("the same address on an open socket changes nothing: a sign-in again does not cut the runs", async () => {
    const { c, sock, run, task } = streaming();
    c.updateConfig({ url: URL1, token: "tok-1" });
    await vi.advanceTimersByTimeAsync(10 * RUN_RESUME_MS);
    expect(FakeSocket.live()).toEqual([sock]);
    expect(rt()).toMatchObject({ status: "connected", activeRunId: run });
    expect(task).not.toHaveBeenCalled();
  });

  it("the same address while the socket is away reconnects now", () => {
    const { c, sock } = streaming();
    sock.finishClose();
    c.updateConfig({ url: URL1, token: "tok-1" });
    vi.advanceTimersByTime(RESTART_DELAY_MS);
    expect(FakeSocket.all).toHaveLength(2);
  });

  it("disconnect ends the chat run and the task runs at once: nothing of them can arrive any more", async () => {
    const { c, task } = streaming();
    c.disconnect();
    await vi.advanceTimersByTimeAsync(0);
    expect(rt()).toMatchObject({ status: "disconnected", activeRunId: null, runPhase: "idle" });
    expect(texts()[1]).toBe(`partial\n\n⚠ ${RUN_CONNECTION_CLOSED}`);
    expect(task).toHaveBeenCalledWith({ success: false, error: RUN_CONNECTION_CLOSED });
  });

  it("ignores the late events of a replaced socket, for the run in progress too", () => {
    const { c, sock: old, run } = streaming();
    c.updateConfig({ url: URL2, token: "tok-2" });
    vi.advanceTimersByTime(RESTART_DELAY_MS);
    old.receive({ type: "text_delta", run_id: run, delta: " stale" });
    old.receive({ type: "done", run_id: run, output_text: "stale answer" });
    nextFrame();
    expect(texts()[1]).toBe("partial");
    expect(rt().activeRunId).toBe(run);
  });
});

describe("a daemon whose process has ended", () => {
  const STOPPED = "the agent's daemon stopped (exit code 1); the last lines of its error output:\nError: boom";
  const stoppedNote = agentStoppedNote(STOPPED);
  /** The shell's answers to get_agent_daemon, in turn; the last one stays. */
  function shellSays(...answers: (string | "running")[]) {
    const invoke = vi.fn(async (cmd: string) => {
      const answer = answers.length > 1 ? answers.shift()! : answers[0];
      if (cmd !== "get_agent_daemon" || answer === "running") return { url: URL1, token: "tok-1", running: true };
      throw answer;
    });
    vi.stubGlobal("__ZUDODURE__", { invoke });
    return invoke;
  }

  it("a run cut off from it ends at once, and the chat says why and how to start it, in place of waiting", async () => {
    const invoke = shellSays(STOPPED);
    const { sock, task } = streaming();
    sock.finishClose();
    expect(texts().at(-1)).toBe(CONNECTION_LOST_NOTE);
    await vi.advanceTimersByTimeAsync(0);
    expect(invoke).toHaveBeenCalledWith("get_agent_daemon", { agentId: agent });
    expect(texts()).toEqual(["hello", `partial\n\n⚠ ${RUN_AGENT_STOPPED}`, stoppedNote]);
    expect(rt()).toMatchObject({ status: "disconnected", activeRunId: null, runPhase: "idle" });
    expect(task).toHaveBeenCalledWith({ success: false, error: RUN_AGENT_STOPPED });
    // Nothing answers until the agent is started again: no more attempts, no more questions.
    await vi.advanceTimersByTimeAsync(120_000);
    expect(FakeSocket.all).toHaveLength(1);
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it("without a run, the chat says so once; a start (its address handed over) connects again", async () => {
    shellSays(STOPPED);
    const { c, sock } = connected();
    sock.finishClose();
    await vi.advanceTimersByTimeAsync(0);
    expect(texts()).toEqual([stoppedNote]);
    c.updateConfig({ url: URL1, token: "tok-1" });
    vi.advanceTimersByTime(RESTART_DELAY_MS);
    expect(FakeSocket.all).toHaveLength(2);
    FakeSocket.latest().open();
    deliver(FakeSocket.latest(), { type: "ack", message: "authenticated" });
    expect(rt().status).toBe("connected");
    expect(texts()).toEqual([stoppedNote]);
  });

  it("a daemon that still runs is waited for, and the waiting note goes once it is back", async () => {
    const invoke = shellSays("running");
    const { sock, run } = streaming();
    sock.finishClose();
    await vi.advanceTimersByTimeAsync(0);
    expect(texts().at(-1)).toBe(CONNECTION_LOST_NOTE);
    const next = reconnect();
    expect(texts()).toEqual(["hello", "partial"]);
    deliver(next, { type: "done", run_id: run, output_text: "" });
    expect(rt().activeRunId).toBeNull();
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it("the waiting note goes also when the run ended before the daemon came back", async () => {
    shellSays("running");
    const { sock } = streaming();
    sock.finishClose();
    await vi.advanceTimersByTimeAsync(RUN_RESUME_MS);
    expect(texts().at(-1)).toBe(CONNECTION_LOST_NOTE);
    reconnect(0);
    expect(texts()).toEqual(["hello", `partial\n\n⚠ ${RUN_CONNECTION_LOST}`]);
  });

  it("asks one question at a time, whatever the failed attempts meanwhile", async () => {
    let answer: (reason: string) => void = () => {};
    const invoke = vi.fn(() => new Promise((_, reject) => (answer = reject)));
    vi.stubGlobal("__ZUDODURE__", { invoke });
    const { sock } = connected();
    sock.finishClose();
    for (let i = 0; i < 3; i++) {
      await vi.advanceTimersByTimeAsync(30_000);
      FakeSocket.latest().finishClose();
    }
    expect(invoke).toHaveBeenCalledTimes(1);
    answer(STOPPED);
    await vi.advanceTimersByTimeAsync(0);
    expect(texts()).toEqual([stoppedNote]);
  });

  it.each([
    ["a stop (Stop on the Overview)", (c: LocalAgentConnection) => c.disconnect()],
    ["a start (the agent run again)", (c: LocalAgentConnection) => c.updateConfig({ url: URL2, token: "tok-2" })],
  ])("an answer that comes after %s is dropped", async (_name, change) => {
    let answer: (reason: string) => void = () => {};
    vi.stubGlobal("__ZUDODURE__", { invoke: vi.fn(() => new Promise((_, reject) => (answer = reject))) });
    const { c, sock } = connected();
    sock.finishClose();
    change(c);
    answer(STOPPED);
    await vi.advanceTimersByTimeAsync(RESTART_DELAY_MS);
    expect(texts()).toEqual([]);
  });

  it("a stop takes the waiting note away: the run's line says what happened", async () => {
    const { c, sock } = streaming();
    sock.finishClose();
    c.disconnect();
    await vi.advanceTimersByTimeAsync(0);
    expect(texts()).toEqual(["hello", `partial\n\n⚠ ${RUN_CONNECTION_CLOSED}`]);
  });
});

describe("browser-extension pairing", () => {
  it("hands requests to the pairing store and answers through the connection", () => {
    const { sock } = connected();
    sock.receive({ type: "ext_pairing_request", browser: "chrome" });
    expect(usePairingStore.getState().pending).toBeNull();
    sock.receive({ type: "ext_pairing_request", pairing_id: "p1", browser: "chrome", version: "1.2" });
    expect(usePairingStore.getState().pending).toMatchObject({ pairingId: "p1", browser: "chrome", version: "1.2" });
    sock.receive({ type: "ext_pairing_cancel", pairing_id: "other" });
    expect(usePairingStore.getState().pending?.pairingId).toBe("p1");
    usePairingStore.getState().pending!.respond(true);
    expect(sock.sent.at(-1)).toBe('{"type":"ext_pairing_response","pairing_id":"p1","approved":true}');
    expect(usePairingStore.getState().pending).toBeNull();
  });

  it("a newer request answers the one it replaces, denied, and stays up itself", () => {
    const { sock } = connected();
    sock.receive({ type: "ext_pairing_request", pairing_id: "p1" });
    sock.receive({ type: "ext_pairing_request", pairing_id: "p2", version: "2.0" });
    expect(sock.frames()).toEqual([{ type: "ext_pairing_response", pairing_id: "p1", approved: false }]);
    expect(usePairingStore.getState().pending).toMatchObject({ pairingId: "p2", version: "2.0" });
    // The same request again replaces nothing.
    sock.receive({ type: "ext_pairing_request", pairing_id: "p2", version: "2.0" });
    expect(sock.sent).toHaveLength(1);
  });

  it("a cancel with the pending id withdraws the request", () => {
    const { sock } = connected();
    sock.receive({ type: "ext_pairing_request", pairing_id: "p1" });
    sock.receive({ type: "ext_pairing_cancel", pairing_id: "p1" });
    expect(usePairingStore.getState().pending).toBeNull();
  });

  it("a dropped connection withdraws its request: nobody could hear the answer", () => {
    const { sock } = connected();
    sock.receive({ type: "ext_pairing_request", pairing_id: "p1" });
    sock.finishClose();
    expect(usePairingStore.getState().pending).toBeNull();
    expect(sock.sent).toEqual([]);
  });

  it("a stopped connection withdraws its own request and leaves another connection's", () => {
    const { c, sock } = connected();
    sock.receive({ type: "ext_pairing_request", pairing_id: "p1" });
    c.disconnect();
    expect(usePairingStore.getState().pending).toBeNull();

    sock.sent = [];
    const other = connected();
    other.sock.receive({ type: "ext_pairing_request", pairing_id: "p2" });
    c.connect();
    FakeSocket.latest().open();
    c.disconnect();
    expect(usePairingStore.getState().pending?.pairingId).toBe("p2");
  });

  it("an answered request is not withdrawn again when the connection drops later", () => {
    const { sock } = connected();
    sock.receive({ type: "ext_pairing_request", pairing_id: "p1" });
    usePairingStore.getState().pending!.respond(false);
    const cancel = vi.spyOn(usePairingStore.getState(), "cancel");
    sock.finishClose();
    expect(cancel).not.toHaveBeenCalled();
  });
});

describe("sessions", () => {
  it("keeps the agent's conversation in its runtime, across connections, until a new session", () => {
    const a = make();
    const first = a.getSessionId();
    expect(rt().sessionId).toBe(first);
    a.disconnect();
    const b = make();
    expect(b.getSessionId()).toBe(first);
    const fresh = b.newSession();
    expect(fresh).not.toBe(first);
    expect(rt().sessionId).toBe(fresh);
    expect(make().getSessionId()).toBe(fresh);
  });

  it("an opened session is the one chat requests carry, also after a daemon restart and for a new connection", () => {
    const a = make();
    a.openSession("history-1");
    expect(rt().sessionId).toBe("history-1");
    a.updateConfig({ url: URL2, token: "t" });
    vi.advanceTimersByTime(300);
    FakeSocket.latest().open();
    a.sendMessage("x");
    expect(FakeSocket.latest().frames()[2].session_id).toBe("history-1");
    expect(make().getSessionId()).toBe("history-1");
  });
});
