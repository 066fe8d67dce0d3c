import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { unreachableMessage } from "../gateway/errors";
import { updateDaemonConfig } from "../settings/daemonConfig";
import { EVENT_TOO_LARGE } from "../stream/readEventStream";
import { ConnectionRegistry } from "./connectionRegistry";
import { useModelStore } from "./modelStore";
import { ensureRemoteConnection, FILES_ONLY_MESSAGE, RemoteAgentConnection } from "./remoteConnection";
import { ANSWER_CUT_OFF, RUN_CONNECTION_CLOSED } from "./runDriver";
import { getRuntime } from "./runtimeStore";
import { chatSeed } from "./runtime.testkit";
import { LOADED_MACHINE_WAIT } from "../testing/waits.testkit";

const fetchMock = vi.fn<typeof fetch>();
const enc = new TextEncoder();
let agent = "";
let agentSeq = 0;
let conns: RemoteAgentConnection[] = [];

beforeEach(() => {
  localStorage.clear();
  agent = `agent-${++agentSeq}`;
  conns = [];
  updateDaemonConfig({ gatewayUrl: "https://gw.example/", gatewayJwt: "jwt-copy" });
  useModelStore.setState({ selectedModel: null });
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => {
  for (const c of conns) c.disconnect();
  vi.unstubAllGlobals();
});

function make(): RemoteAgentConnection {
  const c = new RemoteAgentConnection(agent);
  conns.push(c);
  return c;
}

/** An event-stream answer whose chunks the test writes and ends by hand. */
function openStream() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
  return {
    response: new Response(body, { status: 200, headers: { "content-type": "text/event-stream" } }),
    send: (event: object) => controller.enqueue(enc.encode(`data: ${JSON.stringify(event)}\n\n`)),
    sendRaw: (text: string) => controller.enqueue(enc.encode(text)),
    end: () => controller.close(),
    fail: (error: Error) => controller.error(error),
  };
}

/** A pending request that fails like the platform's fetch when its signal aborts. */
function abortable(_url: unknown, init?: RequestInit): Promise<Response> {
  return new Promise((_resolve, reject) => {
    init?.signal?.addEventListener("abort", () => reject(new DOMException("The operation was aborted.", "AbortError")));
  });
}

const runtime = () => getRuntime(agent);
const signalOf = (call: number) => fetchMock.mock.calls[call][1]?.signal;
const settle = () => new Promise((r) => setTimeout(r, 0));
const partsOf = (runId: string) => runtime().messages.find((m) => m.runId === runId)!.parts;
const textOf = (runId: string) =>
  partsOf(runId)
    .flatMap((p) => (p.type === "text" ? [p.content] : []))
    .join("");

describe("what a message carries", () => {
  const ref = { file_id: "f1", filename: "a.png", content_type: "image/png", size: 12 };
  const sentBody = () => JSON.parse(String(fetchMock.mock.calls[0][1]?.body));

  it("files alone go with a text that says so", () => {
    fetchMock.mockImplementation(abortable);
    make().sendMessage("", [ref]);
    expect(sentBody()).toMatchObject({ message: FILES_ONLY_MESSAGE, attachments: [ref] });
    expect(runtime().messages[0].parts.map((p) => p.type)).toEqual(["attachment", "text"]);
  });

  it("paths on this machine cannot reach the cloud and are left out", () => {
    fetchMock.mockImplementation(abortable);
    make().sendMessage("hi", [{ path: "/home/u/a.txt" }]);
    expect(sentBody().attachments).toBeUndefined();
    expect(sentBody().message).toBe("hi");
  });

  it("sends nothing without text or uploads", () => {
    make().sendMessage("", [{ path: "/home/u/a.txt" }]);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(runtime().messages).toEqual([]);
  });
});

describe("the chat request", () => {
  it("posts the message, session and model to the agent's chat address", () => {
    fetchMock.mockImplementation(abortable);
    useModelStore.setState({ selectedModel: "gpt-x" });
    const conn = make();
    expect(conn.getConn()).toEqual({ url: `https://gw.example/v1/agents/${agent}/chat`, token: "jwt-copy" });
    const attachment = { file_id: "f1", filename: "a.png", content_type: "image/png", size: 12 };
    conn.sendMessage("look", [attachment]);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(`https://gw.example/v1/agents/${agent}/chat`);
    expect(init).toMatchObject({ method: "POST", headers: { Authorization: "Bearer jwt-copy" } });
    expect(JSON.parse(String(init?.body))).toMatchObject({
      message: "look",
      session_id: conn.getSessionId(),
      model_override: "gpt-x",
      attachments: [attachment],
    });
    expect(runtime().messages.map((m) => m.role)).toEqual(["user", "agent"]);
    expect(runtime().messages[0].parts[0]).toMatchObject({ type: "attachment", fileId: "f1" });
    expect(runtime()).toMatchObject({ activeRunId: runtime().messages[1].runId, runPhase: "thinking" });
  });
});

describe("runs", () => {
  it("streams into the request's run whatever run id the events carry, and closes open parts on done", async () => {
    const stream = openStream();
    fetchMock.mockResolvedValue(stream.response);
    const conn = make();
    conn.sendMessage("hi");
    const run = runtime().activeRunId!;
    stream.send({ type: "thinking_delta", run_id: "other", delta: "hm" });
    stream.send({ type: "tool_start", tool_name: "web_search", call_id: "c1" });
    stream.send({ type: "text_delta", delta: "answer" });
    await vi.waitFor(() => expect(runtime().runPhase).toBe("responding"), LOADED_MACHINE_WAIT);
    stream.send({ type: "done", output_text: "" });
    await vi.waitFor(() => expect(runtime().activeRunId).toBeNull(), LOADED_MACHINE_WAIT);
    expect(partsOf(run).map((p) => [p.type, "done" in p ? p.done : undefined])).toEqual([
      ["thinking", true],
      ["tool_call", true],
      ["text", undefined],
    ]);
    stream.end();
  });

  it("Stop aborts the request and closes the open thinking and tool parts at once", async () => {
    const stream = openStream();
    fetchMock.mockResolvedValue(stream.response);
    const conn = make();
    conn.sendMessage("hi");
    const run = runtime().activeRunId!;
    stream.send({ type: "thinking_delta", delta: "hm" });
    stream.send({ type: "tool_start", tool_name: "web_search" });
    await vi.waitFor(() => expect(partsOf(run)).toHaveLength(2), LOADED_MACHINE_WAIT);
    conn.sendCancel();
    expect(signalOf(0)?.aborted).toBe(true);
    expect(runtime()).toMatchObject({ activeRunId: null, runPhase: "idle" });
    expect(partsOf(run).every((p) => "done" in p && p.done)).toBe(true);
  });

  it("marks an answer whose stream closes without its end event as cut off, keeping the streamed text", async () => {
    const stream = openStream();
    fetchMock.mockResolvedValue(stream.response);
    make().sendMessage("hi");
    const run = runtime().activeRunId!;
    stream.send({ type: "tool_start", tool_name: "web_search" });
    stream.send({ type: "text_delta", delta: "partial" });
    stream.end();
    await vi.waitFor(() => expect(runtime().activeRunId).toBeNull(), LOADED_MACHINE_WAIT);
    expect(textOf(run)).toBe(`partial\n\n⚠ ${ANSWER_CUT_OFF}`);
    expect(runtime().runPhase).toBe("idle");
    expect(runtime().messages[1].parts[0]).toMatchObject({ type: "tool_call", done: true });
  });

  it("leaves an answer that ended with its end event unmarked", async () => {
    const stream = openStream();
    fetchMock.mockResolvedValue(stream.response);
    make().sendMessage("hi");
    const run = runtime().activeRunId!;
    stream.send({ type: "text_delta", delta: "whole" });
    stream.send({ type: "done", output_text: "" });
    stream.end();
    await vi.waitFor(() => expect(runtime().activeRunId).toBeNull(), LOADED_MACHINE_WAIT);
    await settle();
    expect(textOf(run)).toBe("whole");
  });

  it.each(["Load failed", "Failed to fetch"])(
    "a request the engine fails with %j says the gateway could not be reached, as the pages do",
    async (engineText) => {
      fetchMock.mockRejectedValue(new TypeError(engineText));
      make().sendMessage("hi");
      const run = runtime().activeRunId!;
      await vi.waitFor(() => expect(runtime().activeRunId).toBeNull(), LOADED_MACHINE_WAIT);
      expect(textOf(run)).toBe(`\n\n⚠ ${unreachableMessage("https://gw.example")}`);
    },
  );

  it("an answer whose stream breaks off keeps what came and the failure's own text", async () => {
    const stream = openStream();
    fetchMock.mockResolvedValue(stream.response);
    make().sendMessage("hi");
    const run = runtime().activeRunId!;
    stream.send({ type: "text_delta", delta: "so far" });
    await vi.waitFor(() => expect(textOf(run)).toBe("so far"), LOADED_MACHINE_WAIT);
    stream.fail(new TypeError("The network connection was lost."));
    await vi.waitFor(() => expect(runtime().activeRunId).toBeNull(), LOADED_MACHINE_WAIT);
    expect(textOf(run)).toBe("so far\n\n⚠ The network connection was lost.");
  });

  it("ends the run with a visible error when an event outgrows the stream's bound", async () => {
    const stream = openStream();
    fetchMock.mockResolvedValue(stream.response);
    make().sendMessage("hi");
    const run = runtime().activeRunId!;
    stream.send({ type: "text_delta", delta: "so far" });
    // A line that never ends, 33 MiB long, in chunks as a network would bring them.
    stream.sendRaw('data: {"type":"done","output_text":"');
    const chunk = "x".repeat(1 << 20);
    for (let i = 0; i < 33; i++) stream.sendRaw(chunk);
    await vi.waitFor(() => expect(runtime().activeRunId).toBeNull(), LOADED_MACHINE_WAIT);
    expect(textOf(run)).toBe(`so far\n\n⚠ ${EVENT_TOO_LARGE}`);
  });

  it("disconnect aborts the request and ends its run with a line saying why, freeing the composer", async () => {
    fetchMock.mockImplementation(abortable);
    const conn = make();
    conn.connect();
    conn.sendMessage("hi");
    const run = runtime().activeRunId!;
    conn.disconnect();
    await settle();
    expect(signalOf(0)?.aborted).toBe(true);
    expect(runtime()).toMatchObject({ status: "disconnected", activeRunId: null, runPhase: "idle" });
    expect(textOf(run)).toBe(`\n\n⚠ ${RUN_CONNECTION_CLOSED}`);
  });

  it("lets a late error of an older request end only its own message", async () => {
    const first = openStream();
    fetchMock.mockResolvedValueOnce(first.response).mockImplementationOnce(abortable);
    const conn = make();
    conn.sendMessage("first");
    const firstRun = runtime().activeRunId!;
    await settle();
    chatSeed.set(agent, { activeRunId: null });
    conn.sendMessage("second");
    const secondRun = runtime().activeRunId!;

    first.send({ type: "text_delta", delta: "late" });
    first.send({ type: "error", message: "boom" });
    first.send({ type: "done", output_text: "must not cover the failure" });
    first.end();
    await vi.waitFor(() => expect(textOf(firstRun)).toBe("late\n\n⚠ boom"), LOADED_MACHINE_WAIT);
    await settle();
    expect(textOf(firstRun)).toBe("late\n\n⚠ boom");
    expect(runtime()).toMatchObject({ activeRunId: secondRun, runPhase: "thinking" });
    expect(signalOf(1)?.aborted).toBe(false);
    // Stop now stops the second request, the one still running.
    conn.sendCancel();
    expect(signalOf(1)?.aborted).toBe(true);
  });

  it("cancels without a run by setting the phase idle only", () => {
    const conn = make();
    chatSeed.set(agent, { runPhase: "responding" });
    const before = runtime().messages;
    conn.sendCancel();
    expect(runtime().runPhase).toBe("idle");
    expect(runtime().messages).toBe(before);
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("sessions and the rest of the interface", () => {
  it("keeps the agent's session in its runtime across connections; newSession and openSession replace it", () => {
    const a = make();
    expect(runtime().sessionId).toBe(a.getSessionId());
    expect(make().getSessionId()).toBe(a.getSessionId());
    a.openSession("stored-1");
    expect(runtime().sessionId).toBe("stored-1");
    expect(make().getSessionId()).toBe("stored-1");
    const fresh = a.newSession();
    expect(fresh).not.toBe("stored-1");
    expect(make().getSessionId()).toBe(fresh);
  });

  it("refuses task runs, ignores approval answers and marks skill suggestions locally", async () => {
    const conn = make();
    expect(await conn.runTask("k", "p")).toEqual({
      success: false,
      error: "remote task runs are dispatched server-side",
    });
    chatSeed.addAgentMessage(agent, "m1", "r1");
    chatSeed.set(agent, { activeRunId: "r1" });
    chatSeed.addSkillSuggestion(agent, "r1", "sg1", "name", "desc", "instr");
    chatSeed.addShellApproval(agent, "r1", "ap1", "ls", "?");
    conn.sendShellApprovalResponse("ap1", "r1", true);
    conn.sendSkillSuggestionResponse("sg1", false);
    expect(runtime().messages[0].parts).toMatchObject([{ status: "dismissed" }, { status: "pending" }]);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("ensureRemoteConnection reuses a registered remote connection and replaces anything else", () => {
    const local = { disconnect: vi.fn(), connect: vi.fn() };
    ConnectionRegistry.replaceConnection(agent, local as never);
    const remote = ensureRemoteConnection(agent);
    conns.push(remote);
    expect(local.disconnect).toHaveBeenCalled();
    expect(remote).toBeInstanceOf(RemoteAgentConnection);
    expect(ConnectionRegistry.getConnection(agent)).toBe(remote);
    expect(runtime().status).toBe("connected");

    remote.disconnect();
    expect(ensureRemoteConnection(agent)).toBe(remote);
    expect(runtime().status).toBe("connected");
  });
});
